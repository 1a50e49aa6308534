#pragma once
// Helpers of the application tests: temporary folders, modal dialogs driven from a timer (the
// application and the message-box recorder come from the support library's Qt half).

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/dialogs/SerialDevices.h"
#include "platform/MessageBox.h"
#include "tests/support/PtyPair.h"
#include "tests/support/qt/QtTestSupport.h"

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// Runs what the Qt loop has queued: the idle function of a line end whose reads wait for
// the program (PtyPair::SetIdle).
inline void ProcessEvents() {
    QCoreApplication::processEvents();
}

// Runs action on the next modal dialog of type T once it is up (the dialog's exec() blocks
// the test's own code). Polls from a timer on the Qt loop. A dialog that the action leaves
// open is rejected, so that a failing test ends instead of waiting forever.
template <class T>
void OnNextModal(std::function<void(T*)> action) {
    auto* timer = new QTimer(TestApp());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "dialog left open";
                dialog->reject();
            }
        }
    });
    timer->start();
}

// Records and rejects every modal dialog that opens while it lives.
class ModalGuard {
public:
    ModalGuard() {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                m_titles.push_back(dialog->windowTitle());
                dialog->reject();
            }
        });
        m_timer.start();
    }
    const std::vector<QString>& Titles() const { return m_titles; }

private:
    QTimer m_timer;
    std::vector<QString> m_titles;
};

// A program folder (Config.ini) and a ports folder of the test's own.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_appDir.isValid());
        ASSERT_TRUE(m_portsDir.isValid());
        qputenv("QUORIX_PORTS_DIR", m_portsDir.path().toLocal8Bit());
        // The measurement archive of a start-up goes to a folder of the test's own, never
        // into the user's data folder.
        ASSERT_TRUE(m_dataDir.isValid());
        qputenv("XDG_DATA_HOME", m_dataDir.path().toLocal8Bit());
        // No test reaches the machine's own serial ports: COM1 to COM20 cannot be opened
        // until a test serves one.
        for (int nPort = 1; nPort <= 20; ++nPort) {
            BreakPort(nPort);
        }
        // Nor does the settings dialog list the machine's own serial devices.
        m_previousLister = SetSerialDeviceLister([] { return std::vector<SerialDevice>{}; });
    }
    void TearDown() override { SetSerialDeviceLister(m_previousLister); }

    std::string AppDir() const { return m_appDir.path().toStdString() + "/"; }
    std::string PortsDir() const { return m_portsDir.path().toStdString(); }
    std::string ConfigPath() const { return AppDir() + "Config.ini"; }

    // A port whose device cannot be opened.
    void BreakPort(int nPort) const {
        std::filesystem::remove(PortsDir() + "/com" + std::to_string(nPort));
        std::filesystem::create_symlink(PortsDir() + "/no-such-tty",
                                        PortsDir() + "/com" + std::to_string(nPort));
    }

    QTemporaryDir m_appDir;
    QTemporaryDir m_portsDir;
    SerialDeviceLister m_previousLister;
    QTemporaryDir m_dataDir;
};

// The literal command frames the shell sends.
inline const Bytes kConnectFrame = {0x24, 0xa1, 0x09, 0x01, 0x02, 0x03, 0x04,
                                    0x05, 0x06, 0x07, 0x08, 0x09, 0x2d, 0x2a};
inline const Bytes kDisconnectFrame = {0x24, 0xa2, 0x09, 0x01, 0x02, 0x03, 0x04,
                                       0x05, 0x06, 0x07, 0x08, 0x09, 0x2d, 0x2a};
