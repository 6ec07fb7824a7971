#pragma once

// Helpers shared by the model's scan and find flows; not part of the model's interface.
#include "Model.h"
#include "PlatformProfile.h"

#include <QList>
#include <QObject>
#include <QString>

namespace ModelTasks {

// Cancels its tasks if it is destroyed with its parent (the model) before they end, so no
// worker keeps walking the disk for a model that is gone and the exit never waits on one.
class Guard final : public QObject
{
public:
    Guard(QObject *parent, QList<TaskHandle> handles) : QObject(parent), m_handles(std::move(handles)) {}
    ~Guard() override
    {
        if (m_armed)
            for (const TaskHandle &h : m_handles)
                h.cancel();
    }
    // The tasks have ended: forget them.
    void release()
    {
        m_armed = false;
        delete this;
    }

private:
    QList<TaskHandle> m_handles;
    bool m_armed = true;
};

// The ticker just started by startProgressTicker.
inline TaskHandle currentTicker(const AppModel &model)
{
    return model.progressTicker().value_or(TaskHandle());
}

// Stops a flow's own ticker; a newer ticker (another flow's) keeps running.
inline void stopTicker(AppModel &model, const TaskHandle &ticker)
{
    ticker.cancel();
    if (model.progressTicker() == ticker)
        model.setProgressTicker(std::nullopt);
}

// The platform's fixed path lists for a home folder, built once per home (any thread; the
// first call for a home reads the protected places' links, so it belongs on a worker).
std::shared_ptr<const PlatformProfile> profileFor(const QString &home);

// "1 item", "2,000 items": the count with the locale's grouping.
QString itemCount(qint64 count);

} // namespace ModelTasks
