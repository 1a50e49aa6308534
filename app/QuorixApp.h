#pragma once
// CQuorixApp: start-up. Reads the port settings, creates the main window (which opens the
// port) and shows it maximised.

#include <memory>
#include <string>

class CMainFrame;

class CQuorixApp {
public:
    // strAppDir: the folder of Config.ini, normally the executable's own.
    explicit CQuorixApp(std::string strAppDir);
    ~CQuorixApp();

    // False ends the program.
    bool InitInstance();
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    int m_nPort = 1;
    int m_nBaud = 9600;

private:
    // Opens the measurement archive (--archive, QUORIX_ARCHIVE, the server set in the program,
    // or the file in the data folder) and hands it to the main window.
    void OpenArchive();

    std::string m_strAppDir;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
