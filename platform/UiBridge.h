#pragma once
// Carries calls from any thread into the Qt thread that owns the bridge: Post queues the call
// and returns at once (the driver never waits for the window).

#include <QObject>
#include <functional>

class CUiBridge : public QObject {
    Q_OBJECT
public:
    explicit CUiBridge(QObject* parent = nullptr);

    // Queues fn on the bridge's thread; calls queued from one thread run in their order.
    // A call still queued when the bridge is destroyed is dropped.
    void Post(std::function<void()> fn);
};
