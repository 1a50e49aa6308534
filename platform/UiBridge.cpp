#include "platform/UiBridge.h"

#include <QThread>

CUiBridge::CUiBridge(QObject* parent) : QObject(parent) {}

void CUiBridge::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void CUiBridge::Send(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}
