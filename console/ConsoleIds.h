#pragma once
// Control ids of the measurement console form (form 101).

constexpr int IDC_COMBO_ITEM = 1000;         // test item
constexpr int IDC_EDIT_DISTANCE = 1001;      // distance, equal spacing
constexpr int IDC_EDIT_DIST_A = 1002;        // distance a, unequal spacing
constexpr int IDC_EDIT_DIST_B = 1003;        // distance b, unequal spacing
constexpr int IDC_STATIC_B = 1004;           // "b="
constexpr int IDC_EDIT_DEVICE = 1005;        // memo: device number
constexpr int IDC_EDIT_TESTER = 1006;        // memo: tester
constexpr int IDC_EDIT_LOCATION = 1007;      // memo: test location
constexpr int IDC_COMBO_FREQ_MODE = 1008;    // single or dual frequency
constexpr int IDC_COMBO_FREQUENCY = 1009;    // frequency
constexpr int IDC_COMBO_CURRENT = 1010;      // test current
constexpr int IDC_COMBO_SPACING = 1011;      // electrode spacing
constexpr int IDC_BTN_READ_PARAMS = 1012;    // "读取参数"
constexpr int IDC_STATIC_A = 1013;           // "a="
constexpr int IDC_BTN_START = 1014;          // "开始测量" / run state
constexpr int IDC_BTN_PRINT = 1015;          // "仪器打印"
constexpr int IDC_BTN_SAVE = 1016;           // "仪器保存"
constexpr int IDC_BTN_UPLOAD = 1017;         // "上传历史数据"
constexpr int IDC_BTN_CLEAR = 1018;          // "清空历史数据"
constexpr int IDC_STATIC_METRE_A = 1019;     // "米" after distance a
constexpr int IDC_SCREEN = 1020;             // status panel
constexpr int IDC_GROUP_HISTORY = 1021;      // "历史数据索引"
constexpr int IDC_HISTORY_COUNT = 1022;      // record counter
constexpr int IDC_LIST_HISTORY = 1023;       // history index list
constexpr int IDC_BTN_SAVE_DEVICE = 1025;    // "保存" device number
constexpr int IDC_BTN_SAVE_TESTER = 1026;    // "保存" tester
constexpr int IDC_BTN_SAVE_LOCATION = 1027;  // "保存" location
constexpr int IDC_GROUP_RESULT = 1028;       // "测试结果"
