// Seeing files as a user who is not root sees them, for the tests that must:
// the suite runs as root, who may write every file. Another user is `nobody`,
// acted as for a while in this process or become for good in a child; a
// read-only file system is a read-only bind mount in a mount namespace of the
// process's own. Header-only and free of GoogleTest.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct UserIds {
  uid_t uid;
  gid_t gid;
};

// `nobody` and its group, when this process runs as root and may take them;
// otherwise nothing.
inline std::optional<UserIds> nobody_user() {
  if (::geteuid() != 0) return std::nullopt;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return UserIds{entry->pw_uid, entry->pw_gid};
}

// Makes the calling process `user` for good, without supplementary groups:
// for a child just before it starts a program. False, with errno, on failure.
inline bool become(const UserIds& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

// Makes file access this process's as `user`'s until destroyed, then root's
// again: only the effective ids and the groups change, the real and saved ids
// stay root's.
class ActingAs {
 public:
  explicit ActingAs(const UserIds& user) : saved_gid_(::getegid()) {
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
      saved_groups_.resize(static_cast<std::size_t>(count));
      saved_groups_.resize(static_cast<std::size_t>(::getgroups(count, saved_groups_.data())));
    }
    acting_ = ::setgroups(0, nullptr) == 0 && ::setegid(user.gid) == 0 && ::seteuid(user.uid) == 0;
  }
  ~ActingAs() {
    // Root again first: only root may set the group ids back.
    if (::seteuid(0) != 0) std::abort();
    if (::setegid(saved_gid_) != 0 || ::setgroups(saved_groups_.size(), saved_groups_.data()) != 0)
      std::abort();
  }
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;

  bool acting() const { return acting_; }

 private:
  gid_t saved_gid_;
  std::vector<gid_t> saved_groups_;
  bool acting_ = false;
};

// Puts a read-only view of `folder` in its own place, in a mount namespace
// the calling process (or thread) takes for itself: other processes still see
// the folder writable, and the view goes when the process ends. Needs
// CAP_SYS_ADMIN. Empty on success, else what was refused and why.
inline std::string mount_read_only_in_place(const std::filesystem::path& folder) {
  const auto refused = [](const std::string& step) { return step + ": " + std::strerror(errno); };
  if (::unshare(CLONE_NEWNS) != 0) return refused("unshare(CLONE_NEWNS)");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return refused("making the mounts private");
  }
  if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return refused("mount --bind " + folder.string());
  }
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    const std::string why = refused("mount -o remount,bind,ro " + folder.string());
    ::umount2(folder.c_str(), MNT_DETACH);
    return why;
  }
  return {};
}

// The leak checker's options (LSAN_OPTIONS, which the sanitizer builds' tests are given) for a
// program another user runs: its suppressions file, which may lie where only root goes (a
// checkout under /root), copied into `reachable` for the user to read. Empty without them.
inline std::string leak_options_for_others(const std::filesystem::path& reachable) {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) return {};
  std::string text = options;
  const std::string key = "suppressions=";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return text;
  const std::size_t from = at + key.size(), to = std::min(text.find(':', from), text.size());
  const std::filesystem::path copy = reachable / "lsan.supp";
  std::filesystem::copy_file(text.substr(from, to - from), copy,
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(
      copy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  return text.replace(from, to - from, copy.string());
}

}  // namespace test_support
