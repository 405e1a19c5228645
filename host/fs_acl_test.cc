// SPDX-FileCopyrightText: 2027 the ziri developers
// SPDX-License-Identifier: MIT

// Reading an access ACL from the host, by getxattrat and by the fallback a
// kernel without it takes, and setting one on an open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host/access_acl.h"
#include "host/fs.h"

namespace host {
namespace {

constexpr char kAclName[] = "system.posix_acl_access";

// u::rw- u:60002:rw- g::r-- m::rw- o::r--, for a directory with search
// rights for all.
AccessAcl NamedUserAcl(bool directory = false) {
  const std::uint16_t x = directory ? kAclExecute : 0;
  AccessAcl acl;
  acl.state = AccessAcl::State::kEntries;
  acl.count = 5;
  acl.entries[0] = {AclTag::kUserObj, static_cast<std::uint16_t>(6 | x), 0};
  acl.entries[1] = {AclTag::kUser, static_cast<std::uint16_t>(6 | x), 60002};
  acl.entries[2] = {AclTag::kGroupObj, static_cast<std::uint16_t>(4 | x), 0};
  acl.entries[3] = {AclTag::kMask, static_cast<std::uint16_t>(6 | x), 0};
  acl.entries[4] = {AclTag::kOther, static_cast<std::uint16_t>(4 | x), 0};
  return acl;
}

void ExpectSameAcl(const AccessAcl* read, const AccessAcl& want) {
  ASSERT_NE(read, nullptr);
  const AccessAcl& got = *read;
  ASSERT_EQ(got.state, want.state);
  ASSERT_EQ(got.count, want.count);
  for (int i = 0; i < want.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got.entries[i].tag, want.entries[i].tag);
    EXPECT_EQ(got.entries[i].permissions, want.entries[i].permissions);
    EXPECT_EQ(got.entries[i].id, want.entries[i].id);
  }
}

// What the seam's getxattrat answers, and how often it was asked.
int g_answer = 0;
int g_asked = 0;
ssize_t GetXattrAtAnswering(int, const char*, int, const char*, void*,
                            std::size_t) {
  ++g_asked;
  errno = g_answer;
  return -1;
}

// A directory with a file, a FIFO and a directory, each with the ACL
// above, and a file without one.
class ReadAccessAclTest : public ::testing::Test {
 protected:
  ReadAccessAclTest() : saved_(SystemCallsForTesting()) {
    char pattern[] = "/tmp/ziri-acl-test-XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "";
    g_asked = 0;
  }
  ~ReadAccessAclTest() override {
    SystemCallsForTesting() = saved_;
    for (const char* name : {"acl", "plain", "fifo"}) {
      unlink((dir_ + "/" + name).c_str());
    }
    rmdir((dir_ + "/sub").c_str());
    rmdir(dir_.c_str());
    if (dirfd_ >= 0) close(dirfd_);
  }

  // Makes the entries; false where the file system keeps no ACLs.
  bool Make() {
    if (dir_.empty()) return false;
    for (const char* name : {"acl", "plain"}) {
      const int fd = open((dir_ + "/" + name).c_str(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return false;
      close(fd);
    }
    if (mkfifo((dir_ + "/fifo").c_str(), 0644) != 0 ||
        mkdir((dir_ + "/sub").c_str(), 0755) != 0) {
      return false;
    }
    for (const char* name : {"acl", "fifo", "sub"}) {
      unsigned char bytes[kMaxAclBytes];
      const std::size_t size =
          EncodeAccessAcl(NamedUserAcl(name[0] == 's'), bytes);
      if (setxattr((dir_ + "/" + name).c_str(), kAclName, bytes, size, 0) !=
          0) {
        return false;
      }
    }
    dirfd_ = open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return dirfd_ >= 0;
  }

  // Null where it has none.
  const AccessAcl* Read(int dirfd, const std::string& name) {
    FileInfo info;
    EXPECT_EQ(EntryStatus(dirfd, name, &info), 0);
    return ReadAccessAcl(dirfd, name, info);
  }

  // Each kind of entry as the run reads it: by its name in the held
  // directory, or a held directory itself.
  void ExpectEveryKindRead() {
    ExpectSameAcl(Read(dirfd_, "acl"), NamedUserAcl());
    ExpectSameAcl(Read(dirfd_, "fifo"), NamedUserAcl());
    ExpectSameAcl(Read(dirfd_, "sub"), NamedUserAcl(true));
    EXPECT_EQ(Read(dirfd_, "plain"), nullptr);
    const int sub =
        open((dir_ + "/sub").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    ExpectSameAcl(Read(sub, "."), NamedUserAcl(true));
    close(sub);
    EXPECT_EQ(Read(dirfd_, "."), nullptr);
  }

  SystemCalls saved_;
  std::string dir_;
  int dirfd_ = -1;
};

TEST_F(ReadAccessAclTest, EveryKindOfEntryIsReadOnTheHeldDirectory) {
  if (!Make()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  ExpectEveryKindRead();
}

TEST_F(ReadAccessAclTest, WithoutGetxattratTheEntryItselfIsRead) {
  if (!Make()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  for (int refusal : {ENOSYS, EPERM}) {
    SCOPED_TRACE(refusal);
    g_answer = refusal;
    g_asked = 0;
    SystemCallsForTesting().getxattrat = GetXattrAtAnswering;
    ExpectEveryKindRead();
    // Asked once: a kernel without it does not grow it during a run.
    EXPECT_EQ(g_asked, 1);
    SystemCallsForTesting().getxattrat = saved_.getxattrat;
  }
}

ssize_t NoProc(const char*, const char*, void*, std::size_t) {
  errno = ENOENT;
  return -1;
}

TEST_F(ReadAccessAclTest, WithoutGetxattratOrProcAFileIsOpenedToBeRead) {
  if (!Make()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  g_answer = ENOSYS;
  SystemCallsForTesting().getxattrat = GetXattrAtAnswering;
  SystemCallsForTesting().lgetxattr = NoProc;
  ExpectSameAcl(Read(dirfd_, "acl"), NamedUserAcl());
  EXPECT_EQ(Read(dirfd_, "plain"), nullptr);
  // Nothing else is opened: what cannot be named is judged the worst way.
  const AccessAcl* fifo = Read(dirfd_, "fifo");
  ASSERT_NE(fifo, nullptr);
  EXPECT_EQ(fifo->state, AccessAcl::State::kUnreadable);
}

TEST_F(ReadAccessAclTest, AFailedReadIsUnreadableButNoAclIsNone) {
  if (!Make()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  SystemCallsForTesting().getxattrat = GetXattrAtAnswering;
  struct Case {
    int err;
    bool unreadable;  // Else none.
  };
  for (const Case& c :
       {Case{ENODATA, false}, Case{ENOTSUP, false}, Case{EOPNOTSUPP, false},
        Case{EIO, true}, Case{EACCES, true}, Case{ERANGE, true}}) {
    SCOPED_TRACE(c.err);
    g_answer = c.err;
    const AccessAcl* acl = Read(dirfd_, "acl");
    EXPECT_EQ(acl != nullptr, c.unreadable);
    if (acl) {
      EXPECT_EQ(acl->state, AccessAcl::State::kUnreadable);
    }
  }
}

TEST_F(ReadAccessAclTest, AnAclSetOnADescriptorIsTheFilesAcl) {
  if (!Make()) GTEST_SKIP() << "no ACLs on the file system of /tmp";
  const int fd = open((dir_ + "/plain").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(SetAccessAcl(fd, NamedUserAcl()), 0);
  close(fd);
  ExpectSameAcl(Read(dirfd_, "plain"), NamedUserAcl());
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/plain").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);  // The mask shows as the group's.
}

}  // namespace
}  // namespace host
