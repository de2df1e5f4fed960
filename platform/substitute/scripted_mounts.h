// A mount table for tests: mount points by block node, and every node asked about.
//
//   platform::substitute::ScriptedMounts mounts;
//   mounts.Mount("/dev/sr0", "/media/user/DISC");
//   platform::ScopedService scoped(&platform::Services::Mounts, &mounts);
//   ... the code under test ...
//   EXPECT_EQ(mounts.Asked(), (std::vector<std::string>{"/dev/sr0"}));
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mounts.h"

namespace platform::substitute {

class ScriptedMounts final : public MountTable {
public:
    void Mount(const std::string& blockNode, const std::string& mountPoint) {
        mounts_[blockNode] = mountPoint;
    }
    std::string MountPointOf(const std::string& blockNode) override;
    // The nodes asked about, in order.
    const std::vector<std::string>& Asked() const { return asked_; }

private:
    std::map<std::string, std::string> mounts_;
    std::vector<std::string> asked_;
};

}  // namespace platform::substitute
