#pragma once

// The three ways in which drives come to be in the table, and the one in which they leave it.

#include <tinyxml.h>

#include "host/core_eventer.h"
#include "storage/drive_checks.h"
#include "storage/drive_table.h"

namespace brask::tovak {

// Enters the drives under the mount path, but for duplicates and those that are too small.
void AddMountedDrives(DriveTable& drives, const DiskSpaceQuery& get_disk_space);

// Enters the drives that a "Storage" element lists as prepared. Answers whether one was new.
bool AddListedDrives(DriveTable& drives, const TiXmlElement& storage);

// Follows the iSCSI partitions of an "Archives" configuration, and posts an alarm for each drive
// that went. Answers whether a drive came or went.
bool ApplyIscsiMounts(DriveTable& drives, const TiXmlElement& archives, ICoreEventer& eventer);

// Follows which iSCSI targets an "Archives" status calls writable.
void ApplyIscsiStatus(DriveTable& drives, const TiXmlElement& archives);

}  // namespace brask::tovak
