// The inventory's delays: which call sleeps for which one, the item's own
// read delay over the file's, the default target's search delay for an
// unlisted URL, and a sleep that a signal does not cut short.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "tests/platform/sysapi/SysapiTestSupport.h"

namespace sysapitest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Scheduling on a loaded machine may add to a delay, never take from it.
constexpr milliseconds kMargin{1000};

// The item "plain" sets no read delay and takes the file's 40 ms, while "slower" and "instant"
// replace it with 150 and 0. The target "quick" is a bare list, a form with no place for
// search_ms, and a URL that is not listed is searched as "slow".
const char* const kSlowInventory = R"({
  "framework_open_ms": 80,
  "property_read_ms": 40,
  "default_target": "slow",
  "targets": {
    "slow": {"search_ms": 120, "items": [
      {"name": "plain", "properties": {"0x1": {"int32": 1}, "0x2": {"uint32": 2}, "0x3": {"text": "x"}}},
      {"name": "slower", "property_read_ms": 150, "properties": {"0x1": {"int32": 1}}},
      {"name": "instant", "property_read_ms": 0, "properties": {"0x1": {"int32": 1}}}
    ]},
    "quick": [{"name": "plain"}]
  }
})";

enum class Call { kOpen, kSearch, kPresence, kInt32, kUInt32, kText };

// One timed call. The target matters to searches alone, the item and the id to presence queries
// and reads; the other rows fill them with null or zero.
struct DelayCase {
    // Also becomes the test's name once its other characters are replaced by underscores, so two
    // rows must still differ after that.
    const char* what;
    Call call;
    const wchar_t* target;  // searched
    std::size_t item;       // of "slow", read
    uint32_t id;
    milliseconds delay;
};

const DelayCase kCases[] = {
    {"opening a framework", Call::kOpen, nullptr, 0, 0, milliseconds(80)},
    {"searching a target", Call::kSearch, L"slow", 0, 0, milliseconds(120)},
    {"an unlisted target follows the default target", Call::kSearch, L"elsewhere", 0, 0,
     milliseconds(120)},
    {"a target given as a plain list", Call::kSearch, L"quick", 0, 0, milliseconds(0)},
    {"a presence query", Call::kPresence, nullptr, 0, 0x1, milliseconds(40)},
    {"a presence query for an absent property", Call::kPresence, nullptr, 0, 0x99,
     milliseconds(40)},
    {"an int32 read", Call::kInt32, nullptr, 0, 0x1, milliseconds(40)},
    {"a uint32 read", Call::kUInt32, nullptr, 0, 0x2, milliseconds(40)},
    {"a text read", Call::kText, nullptr, 0, 0x3, milliseconds(40)},
    {"a read of an absent property", Call::kInt32, nullptr, 0, 0x99, milliseconds(40)},
    {"the item's own delay over the file's", Call::kInt32, nullptr, 1, 0x1, milliseconds(150)},
    {"the item's own zero over the file's", Call::kInt32, nullptr, 2, 0x1, milliseconds(0)},
};

// GoogleTest finds this by argument-dependent lookup, which is why it stands in the namespace of
// its type; without it a failing case would be printed as raw bytes.
void PrintTo(const DelayCase& c, std::ostream* out)
{
    *out << c.what;
}

class DelayTest : public SysapiTest, public ::testing::WithParamInterface<DelayCase> {};

// How long the case's call takes, with what it needs made beforehand.
milliseconds TimeCall(const DelayCase& c)
{
    const auto timed = [](auto&& call) {
        const auto start = Clock::now();
        call();
        // The cast rounds down, so a call of 119.9 ms counts as 119 and fails a 120 ms case.
        return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    };
    if (c.call == Call::kOpen) return timed([] { OpenFramework(); });
    // Opened outside the timed part, so that its own 80 ms do not count towards a search or a
    // read.
    const Ref<IksSysFramework> framework = OpenFramework();
    if (c.call == Call::kSearch) return timed([&] { Search(framework.get(), c.target); });
    // The search and its 120 ms are also over before the clock starts. The vector keeps the
    // references, so it must outlive the bare pointer taken from it; a bad index throws.
    auto bags = SearchBags(framework.get(), L"slow");
    IksSysPropertyBag* bag = bags.at(c.item).get();
    int32_t i32 = 0;
    uint32_t u32 = 0;
    BStr text;
    switch (c.call) {
    case Call::kPresence:
        return timed([&] { bag->HasProperty(c.id); });
    case Call::kInt32:
        return timed([&] { bag->GetInt32(c.id, &i32); });
    case Call::kUInt32:
        return timed([&] { bag->GetUInt32(c.id, &u32); });
    // Leaves only the text read, since opening and searching have returned above. The statuses are
    // ignored throughout, because reads of absent properties are timed as well.
    default:
        return timed([&] { bag->GetText(c.id, text.receive()); });
    }
}

TEST_P(DelayTest, CallSleepsForItsDelay)
{
    const DelayCase& c = GetParam();
    char error[256] = "";
    ASSERT_EQ(zusim_LoadInventoryJson(kSlowInventory, error, sizeof error), 0) << error;
    const milliseconds took = TimeCall(c);
    EXPECT_GE(took, c.delay);
    EXPECT_LT(took, c.delay + kMargin);
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DelayCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here: "an
                             // int32 read" becomes "an_int32_read". The cast keeps isalnum defined
                             // for characters that are negative as char.
                             for (const char* c = info.param.what; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// An empty function rather than SIG_IGN, because an ignored signal does not interrupt a sleep, and
// the default action of SIGUSR1 would end the process.
void Ignore(int) {}

// A handler installed without SA_RESTART, so that a sleep it interrupts
// returns early unless the library sleeps again.
class InterruptingSignal {
public:
    InterruptingSignal()
    {
        // Zeroed, so sa_flags carries no SA_RESTART. The disposition belongs to the whole process,
        // hence the saved one that the destructor puts back.
        struct sigaction action {};
        action.sa_handler = Ignore;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
    }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

private:
    struct sigaction previous_ {};
};

// A plain test on the parameterised fixture: it has no parameter, so GetParam must not be called
// here.
TEST_F(DelayTest, SignalsDoNotCutASearchShort)
{
    ASSERT_EQ(zusim_LoadInventoryJson(R"({"targets": {"t": {"search_ms": 300, "items": []}}})",
                                      nullptr, 0),
              0);
    const Ref<IksSysFramework> framework = OpenFramework();
    // In place before the thread starts and restored after it is joined, so no SIGUSR1 meets the
    // default action.
    const InterruptingSignal signal;
    // Taken on the test's own thread; inside the lambda it would name the interrupter.
    const pthread_t searcher = pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        // Signals start once the search is counted, then come about every 20 ms, up to some
        // fifteen during a 300 ms sleep.
        ASSERT_TRUE(Eventually([] { return zusim_SearchCount("t") == 1; }));
        while (!done) {
            pthread_kill(searcher, SIGUSR1);
            std::this_thread::sleep_for(milliseconds(20));
        }
    });
    const auto start = Clock::now();
    Search(framework.get(), L"t");
    const auto took = Clock::now() - start;
    // Must be set before the join, or the interrupter's loop would not end.
    done = true;
    interrupter.join();
    EXPECT_GE(took, milliseconds(300));
}

}  // namespace
}  // namespace sysapitest
