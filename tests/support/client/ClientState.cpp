#include "support/client/ClientState.h"

#include <utility>

// Scene.h first: ContentBundle.h (through Bundle.h) reads a scene handle inline.
#include "platform/engine/Scene.h"

#include "bundles/Bundle.h"
#include "lumeo/LibraryItemReference.h"
#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoManager.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/Manager.h"
#include "lumeo/MaterialManager.h"
#include "lumeo/MetaDataManager.h"
#include "lumeo/Model.h"
#include "lumeo/ModelActivation.h"
#include "session/Company.h"
#include "session/PermissionManager.h"
#include "session/SaaS.h"
#include "touch/TouchBehaviour.h"
#include "touch/TouchControl.h"
#include "touch/TouchEvents.h"

namespace TestSupport {

void resetModelServiceClient() {
    using namespace Ardentix::Lumeo;
    MaterialManager::Clear();  // stops the texture downloads too
    MaterialManager::bundleFinished.removeAll();
    MaterialManager::install();
    LumeoTextureDownloader::OnTexturesDownloaded.removeAll();
    LumeoTextureDownloader::OnTexturesDownloadFinished.removeAll();
    LumeoTextureDownloader::OnTextureProgress.removeAll();
    LumeoAuthentication::authentications.clear();
    LumeoLocalMetaReader::CachedMetaData.clear();
    Model::Lumeo::OnLumeoInstanceAwakened.removeAll();
    LumeoManager::OnAutoMaterialsStartObtaining.removeAll();
    LumeoManager::OnAutoMaterialsObtained.removeAll();
    MetaDataManager::ClearCache();
    ModelTag::Clear();
    Manager::modelIdentifier.clear();
    Manager::allLumeoes.clear();
    Manager::loadedBundles.clear();
    LibraryItemReference::ClearStorage();
}

void resetAppProcessState() {
    using namespace Ardentix;
    SaaS::user.reset();
    PermissionManager::clear();
    Company::activeCompanyLogo.reset();
    Bundle::clearProcessedBundles();
    resetModelServiceClient();
    TouchEvents::clear();
    TouchBehaviour::globalBlock = false;
    TouchControl::behavioursToBlock.clear();
    TouchControl::behavioursToUnblock.clear();
}

SettingsBuilder& SettingsBuilder::portal(std::string url) {
    overrides_.portalUrl = std::move(url);
    return *this;
}

SettingsBuilder& SettingsBuilder::modelService(std::string url) {
    overrides_.modelServiceUrl = std::move(url);
    return *this;
}

Ardentix::SettingsStatus SettingsBuilder::apply() const {
    Ardentix::Settings settings = Ardentix::Settings::current();
    Ardentix::SettingsStatus status = settings.applyOverrides(overrides_);
    if (status) Ardentix::Settings::setCurrent(std::move(settings));
    return status;
}

}  // namespace TestSupport
