#include <gtest/gtest.h>

#include "fsaccess/volumes.hpp"

namespace fsaccess {
namespace {

// From a desktop with a USB stick, a network share and a snap, inside the
// usual pseudo file systems.
constexpr std::string_view sample =
    "22 29 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw\n"
    "23 29 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:14 - proc proc rw\n"
    "24 29 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8012345k\n"
    "26 24 0:23 / /dev/shm rw,nosuid,nodev shared:4 - tmpfs tmpfs rw\n"
    "29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:9 - cgroup2 cgroup2 rw\n"
    "31 22 0:27 / /sys/fs/pstore rw,nosuid,nodev,noexec,relatime shared:10 - pstore pstore rw\n"
    "40 29 7:1 / /snap/core22/1122 ro,nodev,relatime shared:20 - squashfs /dev/loop1 ro\n"
    "41 29 259:1 / /boot/efi rw,relatime shared:21 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
    "42 29 0:40 / /run/user/1000 rw,nosuid,nodev,relatime shared:300 - tmpfs tmpfs rw\n"
    "43 42 0:41 / /run/user/1000/gvfs rw,nosuid,nodev,relatime shared:310 - fuse.gvfsd-fuse "
    "gvfsd-fuse rw\n"
    "44 29 8:17 / /media/me/USB\\040STICK rw,nosuid,nodev,relatime shared:400 - vfat /dev/sdb1 "
    "rw\n"
    "45 29 0:50 / /mnt/nas rw,relatime shared:500 - nfs4 nas.local:/export/a\\134b rw\n"
    "46 29 0:51 / /srv/tank rw shared:501 - zfs tank/data rw\n"
    "47 29 0:52 / /home rw shared:502 master:1 - btrfs /dev/sda1 rw,subvol=/@home\n"
    "48 29 0:53 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
    "49 29 0:54 / /home rw shared:503 - ext4 /dev/sdc1 rw\n"
    "50 29 0:55 / /mnt/tab\\011and\\012line rw - ext4 /dev/sdd1 rw\n"
    "bad line\n"
    "51 29 0:56 / /mnt/short rw -\n"
    "52 29 0:57 / /mnt/last rw - xfs /dev/sde1 rw";

TEST(RealMounts, KeepsFileSystemsOnDevicesAndSharesEachMountPointOnce) {
  const std::vector<MountEntry> mounts = real_mounts(sample);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected{
      {"/", "ext4", "/dev/nvme0n1p2"},
      {"/boot/efi", "vfat", "/dev/nvme0n1p1"},
      {"/media/me/USB STICK", "vfat", "/dev/sdb1"},
      {"/mnt/nas", "nfs4", "nas.local:/export/a\\b"},
      {"/srv/tank", "zfs", "tank/data"},
      // Mounted over: the later mount is the one seen there.
      {"/home", "ext4", "/dev/sdc1"},
      {"/mnt/tab\tand\nline", "ext4", "/dev/sdd1"},
      {"/mnt/last", "xfs", "/dev/sde1"}};
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const MountEntry& m : mounts) got.emplace_back(m.mount_point, m.file_system, m.source);
  EXPECT_EQ(got, expected);
}

TEST(RealMounts, NameTheKindOfEachMount) {
  EXPECT_EQ(mount_kind({"/mnt/nas", "nfs4", "nas:/a"}), "network");
  EXPECT_EQ(mount_kind({"/mnt/w", "cifs", "//server/share"}), "network");
  EXPECT_EQ(mount_kind({"/", "ext4", "/dev/sda1"}), "fixed");
}

TEST(RealMounts, OfAnEmptyTextAreNone) { EXPECT_TRUE(real_mounts("").empty()); }

}  // namespace
}  // namespace fsaccess
