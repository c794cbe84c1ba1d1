// What the operator chose for drives, and the settings file itself, across restarts of the module.

#include <cstring>

#include "endurance/tmpfs.h"
#include "support/storage_xml.h"
#include "system/system_fixture.h"

namespace brask::tovak {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using standin::Camera;
using std::chrono::days;

constexpr Camera kCamera{.device = 1};
constexpr std::uint32_t kCameraStream = 0x00030180;

enum class Joining { kPrepared, kIscsi };

void PrintTo(Joining joining, std::ostream* out) {
  *out << (joining == Joining::kPrepared ? "Prepared" : "Iscsi");
}

// Each drive shows 8 GiB, of which a recording takes one. The default drive is the system's own and
// takes nothing. One drive is found under the mount path; the other two join by a message.
class DriveSettings : public SystemTest, public WithParamInterface<Joining> {
 protected:
  DriveSettings() {
    for (const Tmpfs* tmpfs : {&found, &disabled, &reserved}) {
      machine.SetDrive(tmpfs->Path(), {.magnification = 1024});
    }
  }
  ~DriveSettings() override { Stop(); }

  // As the host does after every start. Returns once the drives are in.
  void StartAndConfigure() {
    Start();
    host->Configure(standin::ConfigurationXml(std::span(&kCamera, 1)));
    const char* disabled_path = disabled.Path().c_str();
    const char* reserved_path = reserved.Path().c_str();
    if (GetParam() == Joining::kPrepared) {
      host->Configure(Format(R"(<Qarv><Storage ID="3604480"><Disk><Drives><Drive Name="%s"/>)"
                             R"(<Drive Name="%s"/></Drives></Disk></Storage></Qarv>)",
                             disabled_path, reserved_path));
      host->Sync();  // A storage update would overtake the configuration.
      return;
    }
    host->Configure(Format(R"(<Qarv><Archives ID="3735552"><Portal><Target ID="3" Enabled="1">)"
                           R"(<Partition MountPoint="%s"/><Partition MountPoint="%s"/>)"
                           R"(</Target></Portal></Archives></Qarv>)",
                           disabled_path, reserved_path));
    host->SendStatus(R"(<Qarv><Archives ID="3735552"><Portal><Target ID="3" Status="0"/>)"
                     R"(</Portal></Archives></Qarv>)");
    host->Sync();
  }

  void Update(const std::string& children, const std::string& attributes = "") {
    host->Configure(R"(<Qarv Delta="1"><Storage ID="327680" )" + attributes + ">" + children +
                    "</Storage></Qarv>");
    host->Sync();
  }

  std::vector<std::string> Reserve(const char* guid, int gb) {
    TakeXml();
    host->SendStatus(ReservationXml(guid, gb));
    return TakeXml();
  }

  // Fills the drive with recordings of 1 GiB, a day apart from `age` on, up to the last GiB.
  static std::vector<std::string> FillWithRecordings(const Tmpfs& tmpfs, days age) {
    std::vector<std::string> paths;
    for (int n = 0; n < 7; ++n) {
      const std::string path =
          PutRecording(tmpfs.Path(), kTestEpoch - age + days{n}, kCameraStream);
      WriteFile(tmpfs.Path() + path, std::string(1 << 20, 'x'));
      paths.push_back(path);
    }
    return paths;
  }

  static std::string DriveXml(const Tmpfs& tmpfs, int enabled, int percent) {
    return Format(R"(<Drive Name="%s" Enabled="%d" Percent="%d")", tmpfs.Path().c_str(), enabled,
                  percent);
  }

  Tmpfs found{scratch / "drives/1/", 8 << 20};
  Tmpfs disabled{scratch / "disabled/", 8 << 20};
  Tmpfs reserved{scratch / "reserved/", 8 << 20};
};

TEST_P(DriveSettings, ComeBackWithTheDriveAndKeepItsFootageFromMakingRoom) {
  StartAndConfigure();
  Update(Format(R"(<Drive Name="%s" Enabled="0"/><Drive Name="%s" Percent="50"/>)",
                disabled.Path().c_str(), reserved.Path().c_str()));
  Stop();

  // The disabled drive holds the oldest footage; without its setting, it would make the room.
  const auto kept = FillWithRecordings(disabled, days{20});
  const auto younger = FillWithRecordings(found, days{10});
  WriteFile(reserved.Path() + "ballast", std::string(4 << 20, 'x'));  // It has 4 GiB to spare.

  StartAndConfigure();
  Update("", R"(TimeLapse="1")");  // A save, once the drives have been reported present.
  EXPECT_THAT(ReadFile("tovak.xml"),
              AllOf(HasSubstr(DriveXml(disabled, 0, 100)), HasSubstr(DriveXml(reserved, 1, 50))));

  EXPECT_THAT(Reserve("job", 1), Contains(HasSubstr(R"(OutDir=")" + found.Path() + '"')));
  EXPECT_EQ(FilesBelow(disabled.Path(), ".ps"), kept);
  EXPECT_THAT(FilesBelow(found.Path(), ".ps"),
              ElementsAreArray(younger.begin() + 1, younger.end()));
}

// A drive may join before anything is mounted at it. Once something has been, its going is noticed,
// and the test file stays off the disk beneath.
TEST_P(DriveSettings, AJoiningDriveThatIsMountedLaterIsNotWrittenBeneathOnceItGoes) {
  reserved.Detach();
  StartAndConfigure();
  // Until a file system has been seen there, the directory is all the drive there is.
  fs::remove_all(reserved.Path() + "tovak");
  reserved.Repair();
  Advance(std::chrono::minutes{1});
  reserved.Detach();
  Advance(std::chrono::minutes{1});
  EXPECT_THAT(reserved.Strays(), IsEmpty());
  EXPECT_THAT(TakeXml(),
              Contains(HasSubstr(reserved.Path() + R"(" Time="1748858520" )"
                                                   R"(SizeGB="0" FreeGB="0" Alarm="1")")));
}

INSTANTIATE_TEST_SUITE_P(RestartSettings, DriveSettings,
                         Values(Joining::kPrepared, Joining::kIscsi));

// The working directory, and so the settings file, is in memory of its own.
class DamagedSettings : public SystemTest {
 protected:
  DamagedSettings() { fs::current_path(home.Path()); }
  ~DamagedSettings() override { Stop(); }

  // Saves a time-lapse of 7 and a bookmark, and answers the file.
  std::string SaveSettings() {
    Start();
    host->Configure(R"(<Qarv Delta="1"><Storage ID="327680" TimeLapse="7"/></Qarv>)");
    host->Configure("<Qarv>" + CasesXml(BookmarkXml("b", 1, kTestEpoch, kTestEpoch)) + "</Qarv>");
    Stop();
    return ReadFile("tovak.xml");
  }

  // Starts and stops the module, and answers its lines of level 75.
  std::vector<std::string> Restart() {
    Start();
    std::vector<std::string> errors;
    for (std::string& line : TakeLog()) {
      if (line.starts_with("75 ")) errors.push_back(std::move(line));
    }
    Stop();
    return errors;
  }

  static std::string Replaced(std::string text, const char* from, const char* to) {
    return text.replace(text.find(from), std::strlen(from), to);
  }

  Tmpfs home{scratch / "home/", 1 << 20};
};

TEST_F(DamagedSettings, EachUnreadableFileIsKeptByteForByteBeforeItIsSavedOver) {
  const std::string saved = SaveSettings();
  const struct {
    std::string text;
    const char* kept_as;
    const char* reason;
  } damages[] = {
      {Replaced(saved, "</Qarv>", "</Qarx>"), "tovak.xml.unreadable", "Error reading end tag."},
      {Replaced(saved, R"(TimeLapse=")", "TimeLapse "), "tovak.xml.unreadable.1",
       "Error reading Attributes."},
  };
  for (const auto& damage : damages) {
    WriteFile("tovak.xml", damage.text);
    EXPECT_THAT(Restart(),
                ElementsAre(Format("75 Settings file tovak.xml unreadable, kept as %s - %s",
                                   damage.kept_as, damage.reason)));
    EXPECT_THAT(ReadFile("tovak.xml"),
                AllOf(HasSubstr(R"(TimeLapse="0")"), Not(HasSubstr("<Cases"))));
  }
  for (const auto& damage : damages) EXPECT_EQ(ReadFile(damage.kept_as), damage.text);

  fs::remove("tovak.xml");
  EXPECT_THAT(Restart(), IsEmpty());
  EXPECT_THAT(Restart(), IsEmpty());
  EXPECT_THAT(FilesBelow(home.Path(), ".unreadable.2"), IsEmpty());
}

TEST_F(DamagedSettings, ACompletePendingSaveStillReplacesIt) {
  const std::string saved = SaveSettings();
  const std::string damaged = Replaced(saved, "</Qarv>", "</Qarx>");
  const struct {
    std::size_t pending_size;
    const char* time_lapse;
    bool kept;
  } cases[] = {{saved.size(), R"(TimeLapse="7")", false},
               {saved.size() / 2, R"(TimeLapse="0")", true}};
  for (const auto& [pending_size, time_lapse, kept] : cases) {
    SCOPED_TRACE(pending_size);
    WriteFile("tovak.xml", damaged);
    WriteFile("tovak.xml.pending", saved.substr(0, pending_size));
    EXPECT_THAT(Restart(), SizeIs(kept ? 1 : 0));
    EXPECT_THAT(ReadFile("tovak.xml"), HasSubstr(time_lapse));
    EXPECT_FALSE(fs::exists("tovak.xml.pending"));
    EXPECT_EQ(fs::exists("tovak.xml.unreadable"), kept);
    if (kept) {
      EXPECT_EQ(ReadFile("tovak.xml.unreadable"), damaged);
    }
  }
}

// Half a copy is no copy: the file stays as it is until one can be kept.
TEST_F(DamagedSettings, IsNotSavedOverWhileNoCopyFits) {
  const std::string saved = SaveSettings();
  const std::string padding = "<!--" + std::string(600 << 10, 'x') + "-->";
  const std::string damaged =
      Replaced(Replaced(saved, "</Qarv>", "</Qarx>"), "<Qarv", (padding + "<Qarv").c_str());
  WriteFile("tovak.xml", damaged);
  EXPECT_THAT(Restart(), ElementsAre("75 Settings file tovak.xml unreadable, not saved over as no "
                                     "copy could be kept (No space left on device) - Error "
                                     "reading end tag."));
  EXPECT_EQ(ReadFile("tovak.xml"), damaged);
  EXPECT_THAT(FilesBelow(home.Path()), ElementsAre("tovak.xml"));

  home.Resize(4 << 20);
  EXPECT_THAT(Restart(), ElementsAre(HasSubstr("kept as tovak.xml.unreadable - ")));
  EXPECT_EQ(ReadFile("tovak.xml.unreadable"), damaged);
}

}  // namespace
}  // namespace brask::tovak
