/*
 * Maps an errno value to operator text. Common file and device failures get a fixed Chinese
 * message, passed through SettingsTr under the context "SystemError" so an installed translator
 * can localise it. Codes with the same meaning, such as EACCES and EPERM, share a message. Any
 * other code gets the C library's strerror text, followed by a translated pattern with the number
 * put in by ReplaceArg.
 */
#include "settings/SystemError.h"

#include <cerrno>
#include <cstring>

#include "settings/Translate.h"

std::string SystemErrorText(int nError) {
    switch (nError) {
        case EACCES:
        case EPERM:
            return SettingsTr("SystemError", "权限不足");
        case ENOENT:
            return SettingsTr("SystemError", "文件或文件夹不存在");
        case ENOTDIR:
            return SettingsTr("SystemError", "路径中有一部分不是文件夹");
        case EISDIR:
            return SettingsTr("SystemError", "同名的文件夹已存在");
        case EEXIST:
            return SettingsTr("SystemError", "文件已存在");
        case EROFS:
            return SettingsTr("SystemError", "文件系统是只读的");
        case ENOSPC:
            return SettingsTr("SystemError", "磁盘空间不足");
        case EDQUOT:
            return SettingsTr("SystemError", "超出磁盘配额");
        case ENAMETOOLONG:
            return SettingsTr("SystemError", "文件名太长");
        case EMFILE:
        case ENFILE:
            return SettingsTr("SystemError", "打开的文件太多");
        case EBUSY:
            return SettingsTr("SystemError", "设备或资源正忙");
        case EIO:
            return SettingsTr("SystemError", "输入/输出错误");
        case ENODEV:
        case ENXIO:
            return SettingsTr("SystemError", "设备不存在");
        case EINVAL:
            return SettingsTr("SystemError", "参数无效");
        case ENOTTY:
            return SettingsTr("SystemError", "不是串口（终端）设备");
        case EAGAIN:
            return SettingsTr("SystemError", "资源暂时不可用");
        default:
            // Rare reasons keep the system's own text (and its number).
            return std::string(std::strerror(nError)) +
                   ReplaceArg(SettingsTr("SystemError", "（错误 %1）"), std::to_string(nError));
    }
}
