#pragma once
// One library of the selected project at run time: its name and its items in display order.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ardentix {

class LibraryItem;
class Project;

class Library {
public:
    std::string name;
    std::string id;  // decimal text of the record's id
    std::string description;
    std::vector<std::shared_ptr<LibraryItem>> libraryItems;
    // The project selected when the list was downloaded.
    std::shared_ptr<Project> project;
    // The same items in the same order; every look-up, rendering and validity check uses it.
    // None: the library has no item list (nothing is rendered for it).
    std::optional<std::vector<std::shared_ptr<LibraryItem>>> itemList;
    std::string version;

    // The first item of libraryItems whose externalId equals optionId.
    std::shared_ptr<LibraryItem> getItem(std::int32_t optionId) const;
    void reset() { libraryItems.clear(); }
};

}  // namespace Ardentix
