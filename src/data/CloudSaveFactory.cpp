/*
 * Assembles the cloud save services from the game's own parts and two process-wide ones, the
 * serializer and, as a fallback, the analytics hub. The other arguments are passed on unchecked
 * here; the constructor of CloudSaveServices refuses a null one.
 */
#include "data/CloudSaveServices.h"

#include "data/KLObjectSerializer.h"
#include "frame/KLAnalyticsHub.h"

namespace kl {

std::shared_ptr<CloudSaveServices> CloudSaveFactory::Create(std::shared_ptr<IGameSaveManager> saveManager,
                                                            std::shared_ptr<ICloudStorage> cloudStorage,
                                                            std::shared_ptr<ISaveArchive> saveArchive,
                                                            std::shared_ptr<ISaveFileEncoder> fileEncoder,
                                                            std::shared_ptr<IAnalytics> analytics) {
    // The serializer lives for the process.
    std::shared_ptr<IKLObjectSerializer> serializer(&KLObjectSerializer::Instance(), [](IKLObjectSerializer*) {});
    // Null is allowed for analytics alone: it is replaced before the constructor's null check sees
    // it.
    if (!analytics) analytics = KLAnalyticsHub::Analytics();
    return std::make_shared<CloudSaveServices>(std::move(saveManager), std::move(cloudStorage), std::move(saveArchive),
                                               std::move(fileEncoder), std::move(serializer), std::move(analytics));
}

}  // namespace kl
