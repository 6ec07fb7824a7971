#pragma once

// Fakes for the Smart Clean controller: a scheduler the test fires by hand and a presenter
// that records what the window would show.
#include "../app/AppTestSupport.h"
#include "SmartCleaner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

struct FakeScheduler {
    struct Pending {
        std::chrono::milliseconds delay;
        QPointer<QObject> context;
        std::function<void()> then;
    };
    std::vector<Pending> pending;

    void fireAll()
    {
        auto due = std::move(pending);
        pending.clear();
        for (Pending &p : due)
            if (p.context)
                p.then();
    }
};

struct FakePresenter final : SmartCleaner::Presenter {
    int shows = 0;
    int hides = 0;
    bool visible = false;
    std::optional<SmartCleaner::Review> shown;

    void show(const SmartCleaner::Review &review, SmartCleaner &) override
    {
        ++shows;
        visible = true;
        shown = review;
    }
    void hide() override
    {
        ++hides;
        visible = false;
    }
    bool isVisible() const override { return visible; }
};

// The workers answer through the event loop.
inline bool pumpUntil(const std::function<bool()> &done, int timeoutMs = 5000) { return waitUntil(done, timeoutMs); }
