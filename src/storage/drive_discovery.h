#pragma once

// The three ways in which drives come to be in the table, and the one in which they leave it.

#include <tinyxml.h>

#include <functional>
#include <string>

#include "host/core_eventer.h"
#include "storage/drive_checks.h"
#include "storage/drive_table.h"

namespace brask::tovak {

// The settings that the operator gave the drive at `path`, which it takes when it enters the table.
using HeldDriveSettings = std::function<SDriveInfo(const std::string& path)>;

// Enters the drives under the mount path, but for duplicates and those that are too small. Their
// settings are applied afterwards, from the settings file.
void AddMountedDrives(DriveTable& drives, const DiskSpaceQuery& get_disk_space);

// Enters the drives that a "Storage" element lists as prepared. Answers whether one was new.
bool AddListedDrives(DriveTable& drives, const TiXmlElement& storage,
                     const HeldDriveSettings& settings_of);

// Follows the iSCSI partitions of an "Archives" configuration, and posts an alarm for each drive
// that went. Answers whether a drive came or went.
bool ApplyIscsiMounts(DriveTable& drives, const TiXmlElement& archives, ICoreEventer& eventer,
                      const HeldDriveSettings& settings_of);

// Follows which iSCSI targets an "Archives" status calls writable.
void ApplyIscsiStatus(DriveTable& drives, const TiXmlElement& archives);

}  // namespace brask::tovak
