/*
 * Runs the storage manager against drive sizes that a test makes up, while its recordings and its
 * tovak.xml are real files in a scratch directory. A test calls Start first, since storage is
 * empty until then; a second Start replaces the manager but keeps the files, which plays a
 * restart. SimulatedDrives looks into capacity_gb at each measurement, so a change there takes
 * effect without a restart. What the manager posts and logs collects in eventer and log until a
 * test takes it.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "storage/file_system.h"
#include "support/fake_eventer.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/storage_xml.h"
#include "xmlfile/element.h"

namespace brask::tovak {

// A storage manager in a scratch directory, in UTC, on drives where each recording takes 1 GB.
class StorageTest : public testing::Test {
 protected:
  class SimulatedDrives : public CFileSystem {
   public:
    explicit SimulatedDrives(StorageTest& test)
        : CFileSystem(test.eventer, test.eventer.clock), test_(test) {}

   private:
    std::optional<DiskSpace> GetDiskSpace(const std::string& path) const override {
      // Runs before the lookup, so the hook can still change what is measured.
      if (test_.on_measure) test_.on_measure();
      const auto total = test_.capacity_gb.find(path);
      if (total == test_.capacity_gb.end()) return std::nullopt;
      const auto total_gb = static_cast<std::uint64_t>(total->second);
      // Free space shrinks by 1 GB for each .ps file: 100 GB with two recordings leave 98. The
      // numbers are unsigned, so a drive must not hold more files than it has GB.
      return DiskSpace{total_gb << 30, (total_gb - FilesBelow(path, ".ps").size()) << 30};
    }
    std::uint64_t GetRecordingBytes(const std::string& /*data_path*/) const override {
      ++test_.recordings_sized;
      return 1ULL << 30;
    }

    StorageTest& test_;
  };

  StorageTest() {
    SetTimeZone("UTC0");
    ::setenv("QARV_MNT_PATH", drive.c_str(), 1);
  }

  void Start() {
    storage.emplace(*this);
    storage->Initialize();
  }

  // Valid until the next call.
  const TiXmlElement& Xml(const std::string& text) {
    EXPECT_TRUE(document_.Parse(text)) << text;
    return *document_.Root();
  }

  // Applies and saves settings as the dispatcher does. Answers the alarms.
  TiXmlElement Update(const std::string& children, const std::string& attributes = "") {
    TiXmlElement alarms("Storage");
    storage->ApplyStorageSettings(
        Xml(R"(<Qarv><Storage ID="327680" )" + attributes + ">" + children + "</Storage></Qarv>"),
        alarms);
    storage->SaveSettings();
    return alarms;
  }

  bool Prepare(const std::string& name) {
    return storage->AddPreparedDrives(
        Xml("<Storage><Disk><Drives><Drive Name='" + name + "'/></Drives></Disk></Storage>"));
  }

  std::string Choose(int gb) { return storage->GetRecordVolume(reservations, gb); }

  std::string FullReport() {
    storage->ReportStorageStatus();
    // Earlier reports are dropped, and at least one must have been posted.
    return eventer.TakeStatus().back();
  }

  TempWorkingDir scratch;
  const std::string drive = scratch / "drives/0/";
  const std::string deep_drive = scratch / "some-where/else/2024/";
  // A drive that is not here cannot be measured.
  std::map<std::string, std::int64_t> capacity_gb{{drive, 100}};
  std::function<void()> on_measure;
  mutable unsigned recordings_sized = 0;
  LogCapture log;
  FakeEventer eventer;
  CReservations reservations;
  std::optional<SimulatedDrives> storage;

 private:
  XmlDocument document_;
};

}  // namespace brask::tovak
