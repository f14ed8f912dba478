/*
 * Looks an item up by external id with a linear scan, skipping null entries and items without one.
 */
#include "library/Library.h"

#include "library/LibraryItem.h"

namespace Ardentix {

std::shared_ptr<LibraryItem> Library::getItem(std::int32_t optionId) const {
    for (const auto& item : libraryItems)
        if (item && item->externalId && *item->externalId == optionId) return item;
    return nullptr;
}

}  // namespace Ardentix
