<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>ArchiveCsv</name>
    <message>
        <source>日期,地点,设备编号,测试人员,测试项目,测试电流(A),Zx(Ω),Rx(Ω),Vx(V),ρ(Ωm),Ix(A),φ(°),f1(Hz),f2(Hz),来源,仪器记录号,电脑时间(UTC)<byte value="xd"/>
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仪器记录</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ArchiveLocation</name>
    <message>
        <source>地址中不能含有密码：请把密码写入 ~/.pgpass 或环境变量 PGPASSWORD</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CAboutDlg</name>
    <message>
        <source>接地网接地阻抗测试仪上位机</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于 vurarerizi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vurarerizi %1 版</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置文件：</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CArchive</name>
    <message>
        <source>数据库地址无效：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>缺少数据库驱动 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法启用预写日志：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法建立档案</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案版本 %1 比本程序认识的版本 %2 新，请更新程序</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法升级档案</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法升级档案到版本 %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法写入档案</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取档案</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CArchiveController</name>
    <message>
        <source>档案(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量档案(&amp;M)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载全部记录(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器(&amp;S)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在下载仪器中的记录：%1 / %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先连接仪器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取仪器的记录索引……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载全部记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接，测量保存在本机，连接恢复后可查看。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>团队共用的 PostgreSQL 档案地址（留空则使用本机档案）：
例如 postgresql://用户@服务器:5432/quorix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>地址应以 postgresql:// 开头</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存档案服务器设置：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器设置已保存，重新启动程序后生效。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CArchiveKeeper</name>
    <message>
        <source>无法打开本机暂存档案：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法打开本机暂存档案</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>与档案服务器的连接已断开（%1）。
测量先保存在本机，连接恢复后自动上传。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量未能存入档案：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量未能存入本机暂存档案：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>暂存的测量未能上传：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本机暂存档案无法更新：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器已连接，%1 条暂存的测量已上传。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CArchiveTableModel</name>
    <message>
        <source>日期</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>地点</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备编号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试人员</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试项目</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试电流</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CArchiveWindow</name>
    <message>
        <source>测量档案</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查找地点、设备编号、测试人员</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>从</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>到</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>显示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>删除</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出 CSV...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>趋势图...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>档案服务器暂时无法连接，请稍后再试。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在计数……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共 %1 条</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要从档案中删除这条测量？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要从档案中删除这 %1 条测量？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出 CSV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量档案.csv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法导出 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先选择一条测量：趋势图显示它的地点或设备编号的历次测量。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>地点 %1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备编号 %1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>这条测量没有地点和设备编号。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CComDlg</name>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串&#x3000;口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>波特率</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法在端口文件夹 %1 中为COM%2建立链接（%3）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口打开失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口设置无法保存到 %1（%2）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CHistoryDownload</name>
    <message>
        <source>已下载 %1 条，%2 条无应答</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（其中新增 %1 条）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载已取消。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
与仪器的连接已断开。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
记录无法存入档案，下载已停止。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CMainFrame</name>
    <message>
        <source>连接设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>通讯设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打印</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>帮助</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接(&amp;L)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打印(&amp;P)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于 vurarerizi(&amp;A)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有连接串口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有连接设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>时间: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>COM%1已打开，波特率为%2bps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口COM%1（%2）正被其他程序使用，请先关闭该程序再打开串口</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>视图(&amp;V)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>工具栏(&amp;T)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>状态栏(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言(&amp;G)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>工具栏</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>就绪</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口设备已断开，请检查连接后重新进行通讯设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请先进行端口配置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>串口已连接，是否需要关闭？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存语言设置：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>语言设置已保存，重新启动程序后生效。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备连接成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>断开连接</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CManualWindow</name>
    <message>
        <source>帮助</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CPrintJob</name>
    <message>
        <source>正在启动 LibreOffice…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到 LibreOffice，无法打印测试记录。
请安装 LibreOffice Writer。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LibreOffice 无法启动，无法打印测试记录。
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LibreOffice 没有响应，无法打印测试记录。
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LibreOffice 操作失败，无法打印测试记录。
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打印程序 %1 出错，无法打印测试记录。
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LibreOffice 正在启动，上一份测试记录还没有打开。
请稍后再打印。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试记录已在 LibreOffice 打印预览中打开。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 异常终止。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出码 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法运行打印程序 %1，无法打印测试记录。
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LibreOffice 没有响应，无法打印测试记录。
打印预览 %1 秒后仍未打开，已停止等待。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CQuorixApp</name>
    <message>
        <source>测量档案无法打开，本次测量不会存档：
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CQuorixView</name>
    <message>
        <source>测试参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电阻率参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试备忘</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>操作选择</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试结果</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>历史数据索引</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试项目：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试频率：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试电流：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试距离：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>等距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不等距</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>米</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备编号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试人员：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试地点：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>读取参数</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开始测量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仪器打印</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>仪器保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传历史数据</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>清空历史数据</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>编号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>开启电源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电源模式下只能单频测试</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定要删除此条记录？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存设备编号成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存测试人员成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>保存测试地点成功</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭电源</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>返回</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CTrendChart</name>
    <message>
        <source>趋势图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出图片...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关闭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量日期</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>阻抗 (Ω)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>导出趋势图</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;SVG 矢量图 (*.svg)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法保存图片 %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>接地网接地阻抗测试仪上位机。
端口设置保存在 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本次运行使用的串口：COMn（n 为 1 到 255）或设备路径，例如 /dev/ttyUSB0。不写入 Config.ini。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>本次运行使用的波特率。不写入 Config.ini。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>诊断输出的级别：%1（默认 warning）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测量档案：SQLite 文件路径或 postgresql://用户@主机/数据库。默认为数据文件夹中的 archive.sqlite。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>界面语言：zh_CN（中文）或 en（英文）。默认为在程序中选择的语言，否则跟随系统的语言设置（LANG）。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>quorix: %1
请用 --help 查看用法。
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>quorix %1
设置文件：%2
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>多余的参数：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--port 应为 COMn（n 为 1 到 255）或以 / 开头的设备路径，而不是“%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--baud 应为正整数（波特率，例如 9600），而不是“%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--log-level 应为 %1 之一，而不是“%2”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--lang 应为 zh_CN 或 en，而不是“%1”</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FrequencyMode</name>
    <message>
        <source>单频</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>双频</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpDocument</name>
    <message>
        <source>manual.html</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有找到帮助文档：当前文件夹中没有 help.doc，用户手册也没有随程序安装。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法读取帮助文档 %1。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法打开帮助文档 %1：没有找到打开它的程序。
请安装 xdg-utils（sudo apt install xdg-utils）和能打开该文档的程序，例如 LibreOffice Writer。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>系统提示</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Parameters</name>
    <message>
        <source>请输入一个介于 0 和 %1 之间的整数。</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordFile</name>
    <message>
        <source>磁盘空间不足。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>超出磁盘配额。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有写入权限。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件系统是只读的。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘读写错误。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件夹不存在。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件名太长。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同名的文件夹已存在。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数据文件(*.txt)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 已存在。
要替换它吗？</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统缺少 GBK 编码转换。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>测试记录保存失败！
文件：%1
原因：%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordPreview</name>
    <message>
        <source>测试记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打印预览 - 测试记录</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
        电源升压中<byte value="xd"/>
          请稍候<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
     测试中请注意安全！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
       电源通信失败<byte value="xd"/>
   请将仪器关机重启！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
        测试准备中<byte value="xd"/>
          请稍候<byte value="xd"/>
           ……<byte value="xd"/>
<byte value="xd"/>
     测试中请注意安全！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
       采样通信失败<byte value="xd"/>
   请将仪器关机重启！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
         电源输出中<byte value="xd"/>
         请注意安全<byte value="xd"/>
            ……<byte value="xd"/>
<byte value="xd"/>
   按关闭电源按钮结束测试！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
          电源错误<byte value="xd"/>
          ErrCode:0x</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
          请将仪器关机重启！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
          请重新测试！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     正在关闭电源，请稍候</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
      与仪器的连接已断开<byte value="xd"/>
       本次测试未完成</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    正在打印，请稍候……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
         打印结束</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
    正在保存，请稍候……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
         保存完毕</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     测试中……</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%<byte value="xd"/>
<byte value="xd"/>
    测试电流：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A<byte value="xd"/>
    测试频率：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hz<byte value="xd"/>
    试品阻抗：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
    测试中请注意安全！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可存100条     已用%1条</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/>
<byte value="xd"/>
<byte value="xd"/>
     下位机历史数据已清空</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemError</name>
    <message>
        <source>权限不足</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>路径中有一部分不是文件夹</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>同名的文件夹已存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件系统是只读的</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备或资源正忙</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>输入/输出错误</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>参数无效</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>不是串口（终端）设备</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>资源暂时不可用</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>（错误 %1）</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TestItem</name>
    <message>
        <source>接地阻抗</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电源模式</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电压桩</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电流桩</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>电阻率</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ValueFormat</name>
    <message>
        <source>无效</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
