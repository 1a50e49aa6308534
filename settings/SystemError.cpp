#include "settings/SystemError.h"

#include <cerrno>
#include <cstring>

std::string SystemErrorText(int nError) {
    switch (nError) {
        case EACCES:
        case EPERM:
            return "权限不足";
        case ENOENT:
            return "文件或文件夹不存在";
        case ENOTDIR:
            return "路径中有一部分不是文件夹";
        case EISDIR:
            return "同名的文件夹已存在";
        case EEXIST:
            return "文件已存在";
        case EROFS:
            return "文件系统是只读的";
        case ENOSPC:
            return "磁盘空间不足";
        case EDQUOT:
            return "超出磁盘配额";
        case ENAMETOOLONG:
            return "文件名太长";
        case EMFILE:
        case ENFILE:
            return "打开的文件太多";
        case EBUSY:
            return "设备或资源正忙";
        case EIO:
            return "输入/输出错误";
        case ENODEV:
        case ENXIO:
            return "设备不存在";
        case EINVAL:
            return "参数无效";
        case ENOTTY:
            return "不是串口（终端）设备";
        case EAGAIN:
            return "资源暂时不可用";
        default:
            // Rare reasons keep the system's own text (and its number).
            return std::string(std::strerror(nError)) + "（错误 " + std::to_string(nError) + "）";
    }
}
