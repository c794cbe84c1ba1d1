// A recording process is killed again and again, and restarted on what it left behind.

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file_descriptor.h"
#include "endurance/endurance_fixture.h"
#include "endurance/shared_array.h"
#include "endurance/tripwire.h"
#include "support/device_xml.h"
#include "support/storage_xml.h"

namespace brask::tovak {
namespace {

using namespace std::chrono_literals;

// What the process is about to do when the countdown to its death begins.
enum class Moment { kStartUp, kFrames, kRollOver, kSettings, kBookmarks };
constexpr int kMoments = 5;

// So many that the settings file takes several pages.
constexpr int kBookmarks = 60;
constexpr auto kLifeSpan = 20min;

int Kills() { return IsLongRun() ? 500 : 20; }

// Each change of the settings or the bookmarks carries a higher version than the last.
struct Versions {
  std::atomic<int> sent;
  std::atomic<int> applied;
};

std::string SettingsOf(int version) { return xml::StorageUpdate(xml::Set("ContentAge", version)); }

std::string BookmarksOf(int version) {
  std::string bookmarks;
  for (int n = 0; n < kBookmarks; ++n) {
    bookmarks += BookmarkXml(Format("%d.%d", version, n).c_str(), 1, kTestEpoch, kTestEpoch);
  }
  return xml::Message(CasesXml(bookmarks));
}

// The number that follows each `marker`.
std::vector<int> NumbersAfter(std::string_view marker, const std::vector<std::string>& posts) {
  std::vector<int> numbers;
  for (const std::string& post : posts) {
    for (auto at = post.find(marker); at != post.npos; at = post.find(marker, at + 1)) {
      numbers.push_back(std::atoi(&post[at + marker.size()]));
    }
  }
  return numbers;
}

void Die() { ::kill(::getpid(), SIGKILL); }

// A child lives for well under a second. Answers false if it still lives after two minutes, which
// leaves time to say where it stands before the test itself runs out of time.
bool AwaitDeath(pid_t child) {
  const FileDescriptor death(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  if (!death) return true;  // Then waiting as long as it takes is all there is.
  pollfd wanted{.fd = death.Get(), .events = POLLIN};
  int ready = 0;
  do {
    ready = ::poll(&wanted, 1, 120'000);
  } while (ready < 0 && errno == EINTR);
  return ready != 0;
}

// The number, name, state and wait channel of each thread of a process.
std::string DescribeThreads(pid_t process) {
  std::string described;
  const std::string tasks = Format("/proc/%d/task", process);
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const auto read = [&](const char* name) {
      std::ifstream file(task.path() / name);
      std::string line;
      std::getline(file, line);
      return line;
    };
    // The status line begins with the thread's number, its name in parentheses and its state.
    const std::string status = read("stat");
    described += status.substr(0, status.rfind(')') + 3) + " in " + read("wchan") + "\n";
  }
  return described;
}

class Crash : public EnduranceTest {
 protected:
  struct Death {
    Moment moment;
    bool by_timer;   // and not after a number of steps
    unsigned delay;  // of 1000
    std::chrono::seconds age;
  };

  Crash()
      : EnduranceTest({.cameras = {{.device = 1},
                                   {.device = 1, .input = 1},
                                   {.device = 2},
                                   {.device = 2, .input = 1, .retention_days = 30}},
                       .length = Kills() * kLifeSpan}) {}

  void ChangeSettings() { Change(settings_, SettingsOf); }
  void ChangeBookmarks() { Change(bookmarks_, BookmarksOf); }

  // The module is not running here meanwhile, so this process has no threads to lose in the fork.
  void RunAndKill(const Death& death) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) Live(death);
    if (!AwaitDeath(child)) {
      const std::string threads = DescribeThreads(child);
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
      FAIL() << "the process lived on, at moment " << static_cast<int>(death.moment)
             << (death.by_timer ? " by timer" : " by steps") << " with delay " << death.delay
             << ", age " << death.age.count() << " s; its threads:\n"
             << threads;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "ended with " << status;
  }

  // Either the last version that was applied or the one under way, and the whole of it.
  void ExpectSettingsAndBookmarks() {
    using namespace testing;
    const auto settings = NumbersAfter(R"(TimeLapse="0" ContentAge=")", TakeXml());
    ASSERT_THAT(settings, SizeIs(1));
    ExpectLoaded(settings_, settings[0]);

    Sweep();
    const auto bookmarks = NumbersAfter(R"(<Bookmark ID=")", TakeXml());
    ASSERT_THAT(bookmarks, SizeIs(kBookmarks));
    EXPECT_THAT(bookmarks, Each(bookmarks[0]));
    ExpectLoaded(bookmarks_, bookmarks[0]);
  }

 private:
  void Change(Versions& versions, std::string (*message)(int)) {
    host->Configure(message(++versions.sent));
    host->Sync();
    versions.applied = versions.sent.load();
  }

  static void ExpectLoaded(Versions& versions, int loaded) {
    EXPECT_THAT(loaded, testing::AnyOf(versions.applied.load(), versions.sent.load()));
    versions.applied = loaded;
  }

  [[noreturn]] void Live(const Death& death) noexcept {
    const auto reach = [&](Moment moment, unsigned steps) {
      if (moment == death.moment) BeginCountdown(death, steps);
    };
    reach(Moment::kStartUp, 5);
    StartRecorder();
    // The first recordings open with the second group, and roll over 300 s later.
    Record(death.moment == Moment::kRollOver ? footage.plan.GroupTime() + 295s : death.age);
    reach(Moment::kRollOver, 30);
    reach(Moment::kFrames, 30);
    Record(footage.plan.GroupTime());
    reach(Moment::kSettings, 5);
    ChangeSettings();
    reach(Moment::kBookmarks, 5);
    ChangeBookmarks();
    Record(5min);
    Die();
    std::abort();
  }

  // Death comes within that many steps, or within a millisecond.
  void BeginCountdown(const Death& death, unsigned steps) {
    if (!death.by_timer) {
      wire_.emplace(death.delay % steps, Die);
      return;
    }
    std::thread([delay = std::chrono::microseconds{death.delay}] {
      std::this_thread::sleep_for(delay);
      Die();
    }).detach();
  }

  SharedArray<Versions> versions_{2};
  Versions& settings_ = versions_[0];
  Versions& bookmarks_ = versions_[1];
  std::optional<Tripwire> wire_;
  // Spares each restart the linking of the library, which is slow under qemu.
  const standin::Module linked_;
};

TEST_F(Crash, NothingThatWasHandedBackOrSavedIsLostAndNothingIsInvented) {
  Start();
  ChangeSettings();
  ChangeBookmarks();
  Stop();

  std::size_t frames = 0;
  int cut_saves = 0;
  for (int kill = 0; kill < Kills() && !HasFailure(); ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const WallSeconds birth = Now();
    RunAndKill({Moment{kill % kMoments}, kill % 4 == 3, Random(1000), Random(80) * 5s});
    cut_saves += std::filesystem::exists("tovak.xml.pending");

    machine.clock.Advance(kLifeSpan - 300s);
    Start();
    frames += footage.Verify(*host, birth, Now());
    ExpectSettingsAndBookmarks();
    Stop();
  }

  // The sweeps have cleaned up after the crashes by now.
  Start();
  EXPECT_EQ(VerifyAll(), frames);
  EXPECT_GT(frames, 0U);
  EXPECT_GT(cut_saves, 0);
  std::printf("%d kills, %d of them within a save; %zu frames played from %zu recordings\n",
              Kills(), cut_saves, frames, FilesBelow(drive, ".ps").size());
}

}  // namespace
}  // namespace brask::tovak
