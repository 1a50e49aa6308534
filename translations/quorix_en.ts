<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ArchiveCsv</name>
    <message>
        <source>日期,地点,设备编号,测试人员,测试项目,测试电流(A),Zx(Ω),Rx(Ω),Vx(V),ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),来源,仪器记录号,电脑时间(UTC)<byte value="xd"/>
</source>
        <translation>Date,Location,Device number,Tester,Test item,Test current(A),Zx(Ω),Rx(Ω),Vx(V),ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),Source,Instrument record,PC time(UTC)<byte value="xd"/>
</translation>
    </message>
    <message>
        <source>测量</source>
        <translation>Measurement</translation>
    </message>
    <message>
        <source>仪器记录</source>
        <translation>Instrument record</translation>
    </message>
</context>
<context>
    <name>ArchiveLocation</name>
    <message>
        <source>地址中不能含有密码：请把密码写入 ~/.pgpass 或环境变量 PGPASSWORD</source>
        <translation>The address must not contain a password: put the password in ~/.pgpass or the environment variable PGPASSWORD</translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>接地网接地阻抗测试仪上位机</source>
        <translation>Earthing impedance tester host</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于 vurarerizi</source>
        <translation>About vurarerizi</translation>
    </message>
    <message>
        <source>vurarerizi %1 版</source>
        <translation>vurarerizi version %1</translation>
    </message>
    <message>
        <source>设置文件：</source>
        <translation>Settings file: </translation>
    </message>
</context>
<context>
    <name>CArchive</name>
    <message>
        <source>缺少数据库驱动 %1</source>
        <translation>The database driver %1 is missing</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>无法建立档案</source>
        <translation>Cannot create the archive</translation>
    </message>
    <message>
        <source>档案版本 %1 比本程序认识的版本 %2 新，请更新程序</source>
        <translation>Archive version %1 is newer than version %2 known to this program; please update the program</translation>
    </message>
    <message>
        <source>无法升级档案</source>
        <translation>Cannot upgrade the archive</translation>
    </message>
    <message>
        <source>无法升级档案到版本 %1</source>
        <translation>Cannot upgrade the archive to version %1</translation>
    </message>
    <message>
        <source>无法写入档案</source>
        <translation>Cannot write to the archive</translation>
    </message>
    <message>
        <source>无法删除</source>
        <translation>Cannot delete</translation>
    </message>
    <message>
        <source>无法读取档案</source>
        <translation>Cannot read the archive</translation>
    </message>
    <message>
        <source>postgresql://（无效地址）</source>
        <translation>postgresql://(invalid address)</translation>
    </message>
    <message>
        <source>无法检查档案</source>
        <translation>Cannot check the archive</translation>
    </message>
    <message>
        <source>数据库地址无效</source>
        <translation>The database address is invalid</translation>
    </message>
    <message>
        <source>档案地址中的参数 %1 不认识</source>
        <translation>Unknown parameter %1 in the archive address</translation>
    </message>
    <message>
        <source>可用的参数：host、sslmode、sslrootcert、sslcert、sslkey、application_name、connect_timeout、options；密码请写在 ~/.pgpass 或 PGPASSWORD 中</source>
        <translation>Parameters known: host, sslmode, sslrootcert, sslcert, sslkey, application_name, connect_timeout, options; put the password in ~/.pgpass or PGPASSWORD</translation>
    </message>
    <message>
        <source>档案地址中的参数 %1 不能含有分号</source>
        <translation>The parameter %1 in the archive address cannot hold a semicolon</translation>
    </message>
    <message>
        <source>无法打开档案文件 %1</source>
        <translation>Cannot open the archive file %1</translation>
    </message>
    <message>
        <source>%1 不是普通文件</source>
        <translation>%1 is not a regular file</translation>
    </message>
    <message>
        <source>无法启用预写日志</source>
        <translation>Cannot switch on the write-ahead log</translation>
    </message>
    <message>
        <source>档案服务器拒绝了用户名或密码（密码请写在 ~/.pgpass 或 PGPASSWORD 中）</source>
        <translation>The archive server refused the user name or password (put the password in ~/.pgpass or PGPASSWORD)</translation>
    </message>
    <message>
        <source>档案服务器上的权限不够</source>
        <translation>Not enough privileges on the archive server</translation>
    </message>
    <message>
        <source>无法与档案服务器建立所要求的加密连接</source>
        <translation>Cannot make the encrypted connection required with the archive server</translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接</source>
        <translation>The archive server cannot be reached at the moment</translation>
    </message>
    <message>
        <source>档案地址无法使用</source>
        <translation>The archive address cannot be used</translation>
    </message>
    <message>
        <source>无法读取档案版本</source>
        <translation>Cannot read the archive version</translation>
    </message>
    <message>
        <source>档案中没有这条测量</source>
        <translation>The archive does not hold this measurement</translation>
    </message>
</context>
<context>
    <name>CArchiveController</name>
    <message>
        <source>档案(&amp;A)</source>
        <translation>&amp;Archive</translation>
    </message>
    <message>
        <source>测量档案(&amp;M)...</source>
        <translation>&amp;Measurement archive...</translation>
    </message>
    <message>
        <source>下载全部记录(&amp;D)</source>
        <translation>&amp;Download all records</translation>
    </message>
    <message>
        <source>档案服务器(&amp;S)...</source>
        <translation>Archive &amp;server...</translation>
    </message>
    <message>
        <source>正在下载仪器中的记录：%1 / %2</source>
        <translation>Downloading the instrument&apos;s records: %1 / %2</translation>
    </message>
    <message>
        <source>请先连接仪器</source>
        <translation>Please connect the instrument first</translation>
    </message>
    <message>
        <source>正在读取仪器的记录索引……</source>
        <translation>Reading the instrument&apos;s record index…</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>下载全部记录</source>
        <translation>Download all records</translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接，测量保存在本机，连接恢复后可查看。</source>
        <translation>The archive server cannot be reached at the moment. Measurements are kept on this computer and can be viewed once the connection is back.</translation>
    </message>
    <message>
        <source>档案服务器</source>
        <translation>Archive server</translation>
    </message>
    <message>
        <source>团队共用的 PostgreSQL 档案地址（留空则使用本机档案）：
例如 postgresql://用户@服务器:5432/quorix</source>
        <translation>Address of the team&apos;s shared PostgreSQL archive (leave empty for the archive on this computer):
for example postgresql://user@server:5432/quorix</translation>
    </message>
    <message>
        <source>地址应以 postgresql:// 开头</source>
        <translation>The address must begin with postgresql://</translation>
    </message>
    <message>
        <source>无法保存档案服务器设置：%1</source>
        <translation>Cannot save the archive server setting: %1</translation>
    </message>
    <message>
        <source>档案服务器设置已保存，重新启动程序后生效。</source>
        <translation>The archive server setting has been saved; it takes effect when the program is started again.</translation>
    </message>
    <message>
        <source>%1 条测量在本机等待上传到 %2</source>
        <translation>%1 measurements wait on this computer for %2</translation>
    </message>
</context>
<context>
    <name>CArchiveKeeper</name>
    <message>
        <source>无法打开本机暂存档案：%1</source>
        <translation>Cannot open the local holding archive: %1</translation>
    </message>
    <message>
        <source>无法打开本机暂存档案</source>
        <translation>Cannot open the local holding archive</translation>
    </message>
    <message>
        <source>测量未能存入档案：%1</source>
        <translation>The measurement could not be stored in the archive: %1</translation>
    </message>
    <message>
        <source>测量未能存入本机暂存档案：%1</source>
        <translation>The measurement could not be stored in the local holding archive: %1</translation>
    </message>
    <message>
        <source>本机暂存档案无法更新：%1</source>
        <translation>The local holding archive cannot be updated: %1</translation>
    </message>
    <message>
        <source>档案服务器已连接，%1 条暂存的测量已上传。</source>
        <translation>The archive server is connected; %1 held measurements have been uploaded.</translation>
    </message>
    <message>
        <source>（服务器未知：%1）</source>
        <translation>(server unknown: %1)</translation>
    </message>
    <message>
        <source>与档案服务器 %1 的连接已断开（%2）。
测量先保存在本机，连接恢复后自动上传。</source>
        <translation>The connection to the archive server %1 is lost (%2).
Measurements are kept on this computer and sent when the connection is back.</translation>
    </message>
    <message>
        <source>测量未能存入档案</source>
        <translation>The measurement could not be stored in the archive</translation>
    </message>
    <message>
        <source>档案服务器 %1 拒绝写入（%2）。
%3 条测量保存在本机，等待上传到该服务器。</source>
        <translation>The archive server %1 refused the write (%2).
%3 measurements are kept on this computer, waiting for that server.</translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接</source>
        <translation>The archive server cannot be reached at the moment</translation>
    </message>
    <message>
        <source>本机暂存档案无法读取：%1</source>
        <translation>The local queue cannot be read: %1</translation>
    </message>
    <message>
        <source>暂存的测量未能上传到 %1：%2</source>
        <translation>The queued measurements could not be sent to %1: %2</translation>
    </message>
    <message>
        <source>档案没有打开</source>
        <translation>The archive is not open</translation>
    </message>
</context>
<context>
    <name>CArchiveTableModel</name>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>地点</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>设备编号</source>
        <translation>Device number</translation>
    </message>
    <message>
        <source>测试人员</source>
        <translation>Tester</translation>
    </message>
    <message>
        <source>测试项目</source>
        <translation>Test item</translation>
    </message>
    <message>
        <source>测试电流</source>
        <translation>Test current</translation>
    </message>
</context>
<context>
    <name>CArchiveWindow</name>
    <message>
        <source>测量档案</source>
        <translation>Measurement archive</translation>
    </message>
    <message>
        <source>查找地点、设备编号、测试人员</source>
        <translation>Search location, device number, tester</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>To</translation>
    </message>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>导出 CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>趋势图...</source>
        <translation>Trend chart...</translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接，请稍后再试。</source>
        <translation>The archive server cannot be reached at the moment. Please try again later.</translation>
    </message>
    <message>
        <source>正在计数……</source>
        <translation>Counting…</translation>
    </message>
    <message>
        <source>共 %1 条</source>
        <translation>%1 in all</translation>
    </message>
    <message>
        <source>确定要从档案中删除这条测量？</source>
        <translation>Delete this measurement from the archive?</translation>
    </message>
    <message>
        <source>确定要从档案中删除这 %1 条测量？</source>
        <translation>Delete these %1 measurements from the archive?</translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>测量档案.csv</source>
        <translation>measurement-archive.csv</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法导出 %1：%2</source>
        <translation>Cannot export %1: %2</translation>
    </message>
    <message>
        <source>请先选择一条测量：趋势图显示它的地点或设备编号的历次测量。</source>
        <translation>Please select a measurement first: the trend chart shows every measurement of its location or device number.</translation>
    </message>
    <message>
        <source>地点 %1（%2）</source>
        <translation>Location %1 (%2)</translation>
    </message>
    <message>
        <source>设备编号 %1（%2）</source>
        <translation>Device number %1 (%2)</translation>
    </message>
    <message>
        <source>这条测量没有地点和设备编号。</source>
        <translation>This measurement has neither a location nor a device number.</translation>
    </message>
    <message>
        <source>生成报告...</source>
        <translation>Report...</translation>
    </message>
    <message>
        <source>查找条件下有 %1 条测量，一份报告最多 %2 条：请缩小查找条件，或选择要写进报告的测量。</source>
        <translation>The search finds %1 measurements; a report holds at most %2: narrow the search, or select the measurements for the report.</translation>
    </message>
    <message>
        <source>没有可以写进报告的测量：请选择测量，或改变查找条件。</source>
        <translation>No measurements to report: select measurements, or change the search.</translation>
    </message>
    <message>
        <source>无法保存单位名称：%1</source>
        <translation>Cannot save the organisation: %1</translation>
    </message>
    <message>
        <source>ODF 文本文档 (*.odt)</source>
        <translation>ODF text document (*.odt)</translation>
    </message>
    <message>
        <source>PDF 文档 (*.pdf)</source>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>%1 已经存在。要替换它吗？</source>
        <translation>%1 already exists. Replace it?</translation>
    </message>
    <message>
        <source>无法记下报告编号：%1</source>
        <translation>Cannot record the report number: %1</translation>
    </message>
    <message>
        <source>无法生成报告 %1：%2</source>
        <translation>Cannot write the report %1: %2</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
</context>
<context>
    <name>CComDlg</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>通讯设置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>串&#x3000;口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud</translation>
    </message>
    <message>
        <source>无法在端口文件夹 %1 中为COM%2建立链接（%3）</source>
        <translation>Cannot create the link for COM%2 in the ports folder %1 (%3)</translation>
    </message>
    <message>
        <source>串口打开失败</source>
        <translation>The serial port could not be opened</translation>
    </message>
    <message>
        <source>端口设置无法保存到 %1（%2）</source>
        <translation>The port settings could not be saved to %1 (%2)</translation>
    </message>
</context>
<context>
    <name>CHistoryDownload</name>
    <message>
        <source>已下载 %1 条，%2 条无应答</source>
        <translation>%1 downloaded, %2 unanswered</translation>
    </message>
    <message>
        <source>（其中新增 %1 条）</source>
        <translation> (%1 of them new)</translation>
    </message>
    <message>
        <source>下载已取消。</source>
        <translation>Download cancelled. </translation>
    </message>
    <message>
        <source>
与仪器的连接已断开。</source>
        <translation>
The connection to the instrument was lost.</translation>
    </message>
    <message>
        <source>
记录无法存入档案，下载已停止。</source>
        <translation>
The records could not be stored in the archive; the download has stopped.</translation>
    </message>
    <message>
        <source>
仪器的记录索引不完整：%1 条记录未列出，未能下载。</source>
        <translation>
The instrument&apos;s record index is incomplete: %1 records were not listed and could not be downloaded.</translation>
    </message>
    <message>
        <source>
仪器的记录索引两次传输出错，请检查连接。</source>
        <translation>
The instrument&apos;s record index came damaged twice; please check the connection.</translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>连接设备</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>通讯设置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打印</source>
        <translation>Print</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>连接(&amp;L)</source>
        <translation>Conn&amp;ect</translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>打印(&amp;P)</source>
        <translation>&amp;Print</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于 vurarerizi(&amp;A)...</source>
        <translation>&amp;About vurarerizi...</translation>
    </message>
    <message>
        <source>没有连接串口</source>
        <translation>No serial port open</translation>
    </message>
    <message>
        <source>没有连接设备</source>
        <translation>No instrument connected</translation>
    </message>
    <message>
        <source>时间: </source>
        <translation>Time: </translation>
    </message>
    <message>
        <source>COM%1已打开，波特率为%2bps</source>
        <translation>COM%1 open at %2 bps</translation>
    </message>
    <message>
        <source>串口COM%1（%2）正被其他程序使用，请先关闭该程序再打开串口</source>
        <translation>The serial port COM%1 (%2) is in use by another program. Please close that program first, then open the port.</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation>&amp;Toolbar</translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation>&amp;Status Bar</translation>
    </message>
    <message>
        <source>语言(&amp;G)</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation>Toolbar</translation>
    </message>
    <message>
        <source>就绪</source>
        <translation>Ready</translation>
    </message>
    <message>
        <source>串口设备已断开，请检查连接后重新进行通讯设置</source>
        <translation>The serial device has been disconnected. Please check the connection and set up the port again.</translation>
    </message>
    <message>
        <source>请先进行端口配置</source>
        <translation>Please set up the port first</translation>
    </message>
    <message>
        <source>串口已连接，是否需要关闭？</source>
        <translation>The serial port is open. Close it?</translation>
    </message>
    <message>
        <source>无法保存语言设置：%1</source>
        <translation>Cannot save the language setting: %1</translation>
    </message>
    <message>
        <source>语言设置已保存，重新启动程序后生效。</source>
        <translation>The language setting has been saved; it takes effect when the program is started again.</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>设备连接成功</source>
        <translation>Instrument connected</translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>串口COM%1（%2）正被 %3（进程 %4）使用，请先关闭该程序再打开串口</source>
        <translation>The serial port COM%1 (%2) is in use by %3 (process %4). Please close that program first, then open the port.</translation>
    </message>
    <message>
        <source>其他程序</source>
        <translation>another program</translation>
    </message>
</context>
<context>
    <name>CManualWindow</name>
    <message>
        <source>帮助</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>CPrintJob</name>
    <message>
        <source>正在启动 LibreOffice…</source>
        <translation>Starting LibreOffice…</translation>
    </message>
    <message>
        <source>未找到 LibreOffice，无法打印测试记录。
请安装 LibreOffice Writer。</source>
        <translation>LibreOffice was not found; the test record cannot be printed.
Please install LibreOffice Writer.</translation>
    </message>
    <message>
        <source>LibreOffice 无法启动，无法打印测试记录。
%1</source>
        <translation>LibreOffice cannot start; the test record cannot be printed.
%1</translation>
    </message>
    <message>
        <source>LibreOffice 没有响应，无法打印测试记录。
%1</source>
        <translation>LibreOffice does not respond; the test record cannot be printed.
%1</translation>
    </message>
    <message>
        <source>LibreOffice 操作失败，无法打印测试记录。
%1</source>
        <translation>LibreOffice failed; the test record cannot be printed.
%1</translation>
    </message>
    <message>
        <source>打印程序 %1 出错，无法打印测试记录。
%2</source>
        <translation>The print program %1 failed; the test record cannot be printed.
%2</translation>
    </message>
    <message>
        <source>LibreOffice 正在启动，上一份测试记录还没有打开。
请稍后再打印。</source>
        <translation>LibreOffice is starting and has not opened the previous test record yet.
Please print again in a moment.</translation>
    </message>
    <message>
        <source>测试记录已在 LibreOffice 打印预览中打开。</source>
        <translation>The test record is open in LibreOffice&apos;s print preview.</translation>
    </message>
    <message>
        <source>%1 异常终止。</source>
        <translation>%1 ended abnormally.</translation>
    </message>
    <message>
        <source>退出码 %1。</source>
        <translation>Exit code %1.</translation>
    </message>
    <message>
        <source>无法运行打印程序 %1，无法打印测试记录。
%2</source>
        <translation>Cannot run the print program %1; the test record cannot be printed.
%2</translation>
    </message>
    <message>
        <source>LibreOffice 没有响应，无法打印测试记录。
打印预览 %1 秒后仍未打开，已停止等待。</source>
        <translation>LibreOffice does not respond; the test record cannot be printed.
The print preview had not opened after %1 seconds; no longer waiting.</translation>
    </message>
</context>
<context>
    <name>CQuorixApp</name>
    <message>
        <source>测量档案无法打开，本次测量不会存档：
%1</source>
        <translation>The measurement archive cannot be opened; measurements of this run will not be archived:
%1</translation>
    </message>
</context>
<context>
    <name>CQuorixView</name>
    <message>
        <source>测试参数</source>
        <translation>Test parameters</translation>
    </message>
    <message>
        <source>电阻率参数</source>
        <translation>Resistivity</translation>
    </message>
    <message>
        <source>测试备忘</source>
        <translation>Test memo</translation>
    </message>
    <message>
        <source>操作选择</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>测试结果</source>
        <translation>Test result</translation>
    </message>
    <message>
        <source>历史数据索引</source>
        <translation>History index</translation>
    </message>
    <message>
        <source>测试项目：</source>
        <translation>Item:</translation>
    </message>
    <message>
        <source>测试频率：</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>测试电流：</source>
        <translation>Current:</translation>
    </message>
    <message>
        <source>测试距离：</source>
        <translation>Distance:</translation>
    </message>
    <message>
        <source>等距</source>
        <translation>Equal</translation>
    </message>
    <message>
        <source>不等距</source>
        <translation>Unequal</translation>
    </message>
    <message>
        <source>米</source>
        <translation>m</translation>
    </message>
    <message>
        <source>设备编号：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>测试人员：</source>
        <translation>Tester:</translation>
    </message>
    <message>
        <source>测试地点：</source>
        <translation>Location:</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>读取参数</source>
        <translation>Read parameters</translation>
    </message>
    <message>
        <source>开始测量</source>
        <translation>Start test</translation>
    </message>
    <message>
        <source>仪器打印</source>
        <translation>Instrument print</translation>
    </message>
    <message>
        <source>仪器保存</source>
        <translation>Instrument save</translation>
    </message>
    <message>
        <source>上传历史数据</source>
        <translation>Upload history</translation>
    </message>
    <message>
        <source>清空历史数据</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>测试时间</source>
        <translation>Test time</translation>
    </message>
    <message>
        <source>开启电源</source>
        <translation>Power on</translation>
    </message>
    <message>
        <source>电源模式下只能单频测试</source>
        <translation>Power source mode tests at a single frequency only</translation>
    </message>
    <message>
        <source>确定要删除此条记录？</source>
        <translation>Delete this record?</translation>
    </message>
    <message>
        <source>保存设备编号成功</source>
        <translation>Device number saved</translation>
    </message>
    <message>
        <source>保存测试人员成功</source>
        <translation>Tester saved</translation>
    </message>
    <message>
        <source>保存测试地点成功</source>
        <translation>Location saved</translation>
    </message>
    <message>
        <source>关闭电源</source>
        <translation>Power off</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>CReportDialog</name>
    <message>
        <source>生成报告</source>
        <translation>Test report</translation>
    </message>
    <message>
        <source>不填则不判定合格</source>
        <translation>Empty: no pass/fail verdict</translation>
    </message>
    <message>
        <source>天气、土壤状况等</source>
        <translation>Weather, soil condition, ...</translation>
    </message>
    <message>
        <source>PDF 文档 (*.pdf)</source>
        <translation>PDF document (*.pdf)</translation>
    </message>
    <message>
        <source>ODF 文本文档 (*.odt)，可编辑</source>
        <translation>ODF text document (*.odt), editable</translation>
    </message>
    <message>
        <source>报告包含选中的 %1 条测量。</source>
        <translation>The report holds the %1 selected measurements.</translation>
    </message>
    <message>
        <source>报告包含查找到的全部 %1 条测量。</source>
        <translation>The report holds all %1 measurements found.</translation>
    </message>
    <message>
        <source>单位名称：</source>
        <translation>Organisation:</translation>
    </message>
    <message>
        <source>接地阻抗限值 (Ω)：</source>
        <translation>Impedance limit (Ω):</translation>
    </message>
    <message>
        <source>备注：</source>
        <translation>Remark:</translation>
    </message>
    <message>
        <source>格式：</source>
        <translation>Format:</translation>
    </message>
    <message>
        <source>生成...</source>
        <translation>Write...</translation>
    </message>
    <message>
        <source>打印...</source>
        <translation>Print...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>接地阻抗限值应为大于 0 的数，单位 Ω，例如 0.5。</source>
        <translation>The impedance limit is a number above 0, in Ω, e.g. 0.5.</translation>
    </message>
    <message>
        <source>正在生成报告……</source>
        <translation>Writing the report...</translation>
    </message>
    <message>
        <source>正在生成报告：第 %1 页，共 %2 页</source>
        <translation>Writing the report: page %1 of %2</translation>
    </message>
    <message>
        <source>测试报告</source>
        <translation>Test report</translation>
    </message>
    <message>
        <source>无法打印报告：%1</source>
        <translation>Cannot print the report: %1</translation>
    </message>
    <message>
        <source>报告已保存到 %1。
现在打开它吗？</source>
        <translation>The report is saved as %1.
Open it now?</translation>
    </message>
    <message>
        <source>没有可以打开 %1 的程序。请安装 PDF 阅读器或 LibreOffice，或在文件管理器中打开它。</source>
        <translation>No program can open %1. Install a PDF reader or LibreOffice, or open it from the file manager.</translation>
    </message>
</context>
<context>
    <name>CTrendChart</name>
    <message>
        <source>趋势图</source>
        <translation>Trend chart</translation>
    </message>
    <message>
        <source>导出图片...</source>
        <translation>Export image...</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>导出趋势图</source>
        <translation>Export trend chart</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;SVG 矢量图 (*.svg)</source>
        <translation>PNG images (*.png);;SVG drawings (*.svg)</translation>
    </message>
    <message>
        <source>无法保存图片 %1</source>
        <translation>Cannot save the image %1</translation>
    </message>
    <message>
        <source>无法保存图片 %1：%2</source>
        <translation>Cannot save the image %1: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>接地网接地阻抗测试仪上位机。
端口设置保存在 %1。</source>
        <translation>Host program of the ground-grid earthing impedance tester.
The port settings are kept in %1.</translation>
    </message>
    <message>
        <source>本次运行使用的串口：COMn（n 为 1 到 255）或设备路径，例如 /dev/ttyUSB0。不写入 Config.ini。</source>
        <translation>Serial port of this run: COMn (n from 1 to 255) or a device path such as /dev/ttyUSB0. Not written to Config.ini.</translation>
    </message>
    <message>
        <source>本次运行使用的波特率。不写入 Config.ini。</source>
        <translation>Baud rate of this run. Not written to Config.ini.</translation>
    </message>
    <message>
        <source>诊断输出的级别：%1（默认 warning）。</source>
        <translation>Level of the diagnostic output: %1 (default warning).</translation>
    </message>
    <message>
        <source>测量档案：SQLite 文件路径或 postgresql://用户@主机/数据库。默认为数据文件夹中的 archive.sqlite。</source>
        <translation>Measurement archive: an SQLite file path or postgresql://user@host/database. Default: archive.sqlite in the data folder.</translation>
    </message>
    <message>
        <source>界面语言：zh_CN（中文）或 en（英文）。默认为在程序中选择的语言，否则跟随系统的语言设置（LANG）。</source>
        <translation>Language of the user interface: zh_CN (Chinese) or en (English). Default: the language chosen in the program, else the system&apos;s language setting (LANG).</translation>
    </message>
    <message>
        <source>quorix: %1
请用 --help 查看用法。
</source>
        <translation>quorix: %1
See --help for the usage.
</translation>
    </message>
    <message>
        <source>quorix %1
设置文件：%2
</source>
        <translation>quorix %1
Settings file: %2
</translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>--port 应为 COMn（n 为 1 到 255）或以 / 开头的设备路径，而不是“%1”</source>
        <translation>--port must be COMn (n from 1 to 255) or a device path beginning with /, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--baud 应为正整数（波特率，例如 9600），而不是“%1”</source>
        <translation>--baud must be a positive integer (the baud rate, e.g. 9600), not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--log-level 应为 %1 之一，而不是“%2”</source>
        <translation>--log-level must be one of %1, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--lang 应为 zh_CN 或 en，而不是“%1”</source>
        <translation>--lang must be zh_CN or en, not &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>FrequencyMode</name>
    <message>
        <source>单频</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>双频</source>
        <translation>Dual</translation>
    </message>
</context>
<context>
    <name>HelpDocument</name>
    <message>
        <source>manual.html</source>
        <translation>manual.en.html</translation>
    </message>
    <message>
        <source>没有找到帮助文档：当前文件夹中没有 help.doc，用户手册也没有随程序安装。</source>
        <translation>No help document found: there is no help.doc in the current folder, and the user manual was not installed with the program.</translation>
    </message>
    <message>
        <source>无法读取帮助文档 %1。</source>
        <translation>Cannot read the help document %1.</translation>
    </message>
    <message>
        <source>无法打开帮助文档 %1：没有找到打开它的程序。
请安装 xdg-utils（sudo apt install xdg-utils）和能打开该文档的程序，例如 LibreOffice Writer。</source>
        <translation>Cannot open the help document %1: no program to open it was found.
Please install xdg-utils (sudo apt install xdg-utils) and a program that opens the document, such as LibreOffice Writer.</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
</context>
<context>
    <name>Parameters</name>
    <message>
        <source>请输入一个介于 0 和 %1 之间的整数。</source>
        <translation>Please enter an integer between 0 and %1.</translation>
    </message>
</context>
<context>
    <name>RecordFile</name>
    <message>
        <source>磁盘空间不足。</source>
        <translation>The disk is full.</translation>
    </message>
    <message>
        <source>超出磁盘配额。</source>
        <translation>The disk quota is exceeded.</translation>
    </message>
    <message>
        <source>没有写入权限。</source>
        <translation>No permission to write.</translation>
    </message>
    <message>
        <source>文件系统是只读的。</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <source>磁盘读写错误。</source>
        <translation>Disk input/output error.</translation>
    </message>
    <message>
        <source>文件夹不存在。</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>文件名太长。</source>
        <translation>The file name is too long.</translation>
    </message>
    <message>
        <source>测试记录</source>
        <translation>Test record</translation>
    </message>
    <message>
        <source>数据文件(*.txt)</source>
        <translation>Data files (*.txt)</translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>系统缺少 GBK 编码转换。</source>
        <translation>The system lacks the GBK encoding conversion.</translation>
    </message>
    <message>
        <source>测试记录保存失败！
文件：%1
原因：%2</source>
        <translation>The test record could not be saved!
File: %1
Reason: %2</translation>
    </message>
</context>
<context>
    <name>RecordPreview</name>
    <message>
        <source>测试记录</source>
        <translation>Test record</translation>
    </message>
    <message>
        <source>打印预览 - 测试记录</source>
        <translation>Print preview - Test record</translation>
    </message>
</context>
<context>
    <name>ReportWriter</name>
    <message>
        <source>已取消。</source>
        <translation>Cancelled.</translation>
    </message>
    <message>
        <source>测试报告</source>
        <translation>Test report</translation>
    </message>
</context>
<context>
    <name>RunScreens</name>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
       viroder<byte value="xd"/>
           测试仪</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
       viroder<byte value="xd"/>
          Tester</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
        电源升压中<byte value="xd"/>
          请稍候<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
     测试中请注意安全！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
     Power ramping up<byte value="xd"/>
       Please wait<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
  Stay safe while testing!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
       电源通信失败<byte value="xd"/>
   请将仪器关机重启！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    Power source link<byte value="xd"/>
         failed<byte value="xd"/>
  Restart the instrument!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
        测试准备中<byte value="xd"/>
          请稍候<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
     测试中请注意安全！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
    Preparing the test<byte value="xd"/>
       Please wait<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
  Stay safe while testing!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
       采样通信失败<byte value="xd"/>
   请将仪器关机重启！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
   Sampling link failed<byte value="xd"/>
  Restart the instrument!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
         电源输出中<byte value="xd"/>
         请注意安全<byte value="xd"/>
            ……<byte value="xd"/>
<byte value="xd"/>
   按关闭电源按钮结束测试！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
      Power output on<byte value="xd"/>
      Mind your safety<byte value="xd"/>
            ……<byte value="xd"/>
<byte value="xd"/>
  Press Power off to end<byte value="xd"/>
        the test!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
          电源错误<byte value="xd"/>
          ErrCode:0x</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
        Power error<byte value="xd"/>
          ErrCode:0x</translation>
    </message>
    <message>
        <source><byte value="xd"/>
          请将仪器关机重启！</source>
        <translation><byte value="xd"/>
  Restart the instrument!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
          请重新测试！</source>
        <translation><byte value="xd"/>
     Please test again!</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     正在关闭电源，请稍候</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
  Switching the power off,<byte value="xd"/>
       please wait</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
      与仪器的连接已断开<byte value="xd"/>
       本次测试未完成</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
   Instrument disconnected<byte value="xd"/>
   The test did not finish</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    正在打印，请稍候……</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
  Printing, please wait……</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
         打印结束</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     Printing finished</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    正在保存，请稍候……</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
   Saving, please wait……</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
         保存完毕</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
       Saving finished</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     测试中……</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     Testing……</translation>
    </message>
    <message>
        <source>%<byte value="xd"/>
<byte value="xd"/>
    测试电流：</source>
        <translation>%<byte value="xd"/>
<byte value="xd"/>
    Current:   </translation>
    </message>
    <message>
        <source>A<byte value="xd"/>
    测试频率：</source>
        <translation>A<byte value="xd"/>
    Frequency: </translation>
    </message>
    <message>
        <source>Hz<byte value="xd"/>
    试品阻抗：</source>
        <translation>Hz<byte value="xd"/>
    Impedance: </translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
    测试中请注意安全！</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
  Stay safe while testing!</translation>
    </message>
    <message>
        <source>可存100条     已用%1条</source>
        <translation>Holds 100     Used %1</translation>
    </message>
    <message>
        <source><byte value="xd"/>
      在历史数据索引中<byte value="xd"/>
<byte value="xd"/>
      单击鼠标左键显示<byte value="xd"/>
      当前条历史数据<byte value="xd"/>
<byte value="xd"/>
      单击鼠标右键删除<byte value="xd"/>
      当前条历史数据</source>
        <translation><byte value="xd"/>
     In the history index<byte value="xd"/>
<byte value="xd"/>
     Left click: show<byte value="xd"/>
     the record<byte value="xd"/>
<byte value="xd"/>
     Right click: delete<byte value="xd"/>
     the record</translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     下位机历史数据已清空</source>
        <translation><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    Instrument history<byte value="xd"/>
       cleared</translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>权限不足</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>路径中有一部分不是文件夹</source>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>同名的文件夹已存在</source>
        <translation>A folder of that name exists</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>The file exists</translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation>The file system is read-only</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>The disk is full</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>The disk quota is exceeded</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>The file name is too long</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>设备或资源正忙</source>
        <translation>Device or resource busy</translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation>No such device</translation>
    </message>
    <message>
        <source>参数无效</source>
        <translation>Invalid argument</translation>
    </message>
    <message>
        <source>不是串口（终端）设备</source>
        <translation>Not a serial (terminal) device</translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation>Resource temporarily unavailable</translation>
    </message>
    <message>
        <source>（错误 %1）</source>
        <translation> (error %1)</translation>
    </message>
</context>
<context>
    <name>TestItem</name>
    <message>
        <source>接地阻抗</source>
        <translation>Impedance</translation>
    </message>
    <message>
        <source>电源模式</source>
        <translation>Power source</translation>
    </message>
    <message>
        <source>电压桩</source>
        <translation>Voltage stake</translation>
    </message>
    <message>
        <source>电流桩</source>
        <translation>Current stake</translation>
    </message>
    <message>
        <source>电阻率</source>
        <translation>Resistivity</translation>
    </message>
</context>
<context>
    <name>TrendPlot</name>
    <message>
        <source>电阻率 (Ωm)</source>
        <translation>Resistivity (Ωm)</translation>
    </message>
    <message>
        <source>ρ (Ωm)</source>
        <translation>ρ (Ωm)</translation>
    </message>
    <message>
        <source>阻抗 (Ω)</source>
        <translation>Impedance (Ω)</translation>
    </message>
    <message>
        <source>Zx (Ω)</source>
        <translation>Zx (Ω)</translation>
    </message>
    <message>
        <source>Rx (Ω)</source>
        <translation>Rx (Ω)</translation>
    </message>
    <message>
        <source>没有可以画出的测量</source>
        <translation>No measurements to draw</translation>
    </message>
    <message>
        <source>测量日期</source>
        <translation>Date measured</translation>
    </message>
</context>
<context>
    <name>UserFile</name>
    <message>
        <source>同名的文件夹已存在。</source>
        <translation>A folder of that name exists.</translation>
    </message>
    <message>
        <source>这是其他用户建立的链接，为安全起见没有写入。</source>
        <translation>It is a link another user made; nothing was written, for safety.</translation>
    </message>
    <message>
        <source>这不是普通文件（而是管道、套接字或设备），没有写入。</source>
        <translation>It is not a regular file (but a pipe, socket or device); nothing was written.</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
</context>
<context>
    <name>ValueFormat</name>
    <message>
        <source>无效</source>
        <translation>invalid</translation>
    </message>
</context>
<context>
    <name>quorix-print</name>
    <message>
        <source>未找到 LibreOffice。</source>
        <translation>LibreOffice was not found.</translation>
    </message>
    <message>
        <source>LibreOffice 无法创建文档。</source>
        <translation>LibreOffice cannot create the document.</translation>
    </message>
    <message>
        <source>测试记录已在 LibreOffice 打印预览中打开。</source>
        <translation>The test record is open in LibreOffice&apos;s print preview.</translation>
    </message>
    <message>
        <source>LibreOffice 已就绪。</source>
        <translation>LibreOffice is ready.</translation>
    </message>
    <message>
        <source>没有 LibreOffice 在运行。</source>
        <translation>No LibreOffice is running.</translation>
    </message>
    <message>
        <source>LibreOffice 显示着窗口，继续运行。</source>
        <translation>LibreOffice shows a window and keeps running.</translation>
    </message>
    <message>
        <source>LibreOffice 已结束。</source>
        <translation>LibreOffice has ended.</translation>
    </message>
</context>
</TS>
