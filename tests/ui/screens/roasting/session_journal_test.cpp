// The recording journal at the end of a roast, against a back end whose journal writes can be held:
// the last points reach the journal even when a periodic write was still out at the stop.
#include "lib/command_registry.h"
#include "lib/event_bus.h"
#include "lib/thread_pool.h"
#include "screens/roasting/session_controller.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

namespace quelvane::ui {
namespace {

using namespace std::chrono_literals;

/// A back end that starts sessions, refuses every save, and answers the first journal write only
/// once the test lets it go.
class HeldJournalBackend
{
public:
    HeldJournalBackend()
    {
        registry.add<Json>("session_start", {"request"}, [](Json) -> Result<Json> {
            return Json{{"sessionId", "s1"}, {"startTime", "2025-03-01T09:00:00Z"}};
        });
        registry.add<Json>("session_journal_append", {"request"}, [this](Json request) -> Result<void> {
            const bool first = appends.fetch_add(1) == 0;
            {
                std::lock_guard lock(mutex);
                journaled += request.value("points", Json::array()).size();
            }
            if (first)
                release.get_future().wait();
            return {};
        });
        registry.add<Json>("session_save", {"request"},
                           [](Json) -> Result<Json> { return AppError::database("Saving the batch failed: disk full"); });
    }

    std::size_t journaled_points()
    {
        std::lock_guard lock(mutex);
        return journaled;
    }

    ThreadPool pool{"held-journal", 4};
    CommandRegistry registry{pool};
    EventBus events;
    BackendClient client{registry, events};
    std::promise<void> release;
    std::atomic<int> appends{0};

private:
    std::mutex mutex;
    std::size_t journaled = 0;
};

TEST(SessionJournal, TheLastPointsReachTheJournalEvenWhenAWriteWasOutAtTheStopAndTheSaveFails)
{
    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    GeneralSettingsStore general{storage};
    general.set(Json{{"autoSaveSession", true}});
    DeviceStore device;
    ToastService toasts;
    Translator translator{QStringLiteral("en")};
    HeldJournalBackend backend;
    RoastingStore store{general, storage, nullptr};
    SessionControllerOptions options;
    options.journal_tick = 20ms;
    SessionController controller(backend.client, store, general, device, toasts, translator, options);

    const auto feed = [&](int from, int to) {
        for (int t = from; t <= to; ++t) {
            RoastDataEvent sample;
            sample.session_id = "live";
            sample.timestamp = 1000 + t;
            sample.bt = 150 + t;
            sample.et = 220;
            store.receive(sample);
        }
    };
    store.startRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.state().is_roasting(); }, 5000));
    feed(0, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.appends.load() == 1; }, 5000)) << "a periodic write is out";
    feed(3, 4);
    store.stopRoasting();
    backend.release.set_value();

    // The save fails: the roast stays in memory, and the journal holds every point of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.error().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.journaled_points() == 5; }, 5000))
        << backend.journaled_points() << " of 5 points journaled";
    EXPECT_TRUE(controller.hasUnsavedRoast());
}

}  // namespace
}  // namespace quelvane::ui
