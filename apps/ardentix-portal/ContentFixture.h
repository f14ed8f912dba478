#pragma once
// Writes a small content folder in the layout the portal serves (docs/content-layout.md), for
// tests of the portal and of its clients. Bundle and image bytes are small opaque texts.
#include <cstdint>
#include <string>
#include <vector>

namespace Ardentix::Portal {

struct FixtureOptions {
    int projectCount = 3;  // project ids 12, 13, ... (12 + i)
    std::string demoEmail = "demo@ardentix.test";
    std::string demoPassword = "demo-password-1";
};

struct FixtureModel {
    std::int64_t id = 0;
    std::string key;
};

// What the written folder holds, for requests against it.
struct FixtureContent {
    std::string dir;
    std::string identityKey;
    std::string outdatedIdentityKey;
    std::int64_t companyId = 7;
    std::string companyApiKey;
    std::string demoEmail;
    std::string demoPassword;
    std::string limitedEmail;  // a second account without permissions
    std::string limitedPassword;
    std::vector<std::int64_t> projectIds;
    std::int64_t projectId = 12;        // the first project: versions, documents, team, library, floors
    std::string cloneHash;              // of the first project
    std::vector<std::string> versions;  // of the first project
    std::int64_t libraryId = 3;
    std::int64_t itemId = 55;
    std::int64_t otherItemId = 56;  // exists, but in no library of the project
    std::int64_t floorPlanDocumentId = 401;
    std::string floorPlanFile;
    std::string pdfFile;
    FixtureModel projectModel;           // model of the first project
    FixtureModel itemModel;              // model of the library item
    std::int64_t pngTextureId = 812;     // PNG with ETC2 and ETC block data, 8 x 8 with mips
    std::int64_t jpgTextureId = 813;     // JPEG and ETC2, 4 x 4 without mips
    std::int64_t brokenTextureId = 814;  // ETC2 file whose size does not match its media record
    // Expected bytes of the opaque files.
    static std::string bundleBytes(std::int64_t projectId, const std::string& version);
    static std::string itemBundleBytes(std::int64_t itemId);
    static std::string demoBundleBytes();
};

FixtureContent writeContentFixture(const std::string& dir, const FixtureOptions& options = {});

// ETC block data size of a width x height texture, with its mip chain down to 1 x 1 when asked.
std::uint64_t etcDataSize(int width, int height, bool mipmaps);

}  // namespace Ardentix::Portal
