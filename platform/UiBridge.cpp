/*
 * Runs posted functions later on the thread owning the bridge.
 */
#include "platform/UiBridge.h"

CUiBridge::CUiBridge(QObject* parent) : QObject(parent) {}

void CUiBridge::Post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}
