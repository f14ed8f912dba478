#include "support/JsonFiles.h"

#include <fstream>

#include <gtest/gtest.h>

#include "platform/files/Files.h"
#include "platform/json/JsonFull.h"

namespace TestSupport {

Engine::Json::Value readJson(const std::string& path) {
    auto text = Engine::Files::readText(path);
    EXPECT_TRUE(text.ok()) << path << ": " << text.error;
    auto doc = Engine::Json::parse(text.data);
    EXPECT_TRUE(doc.ok()) << path << ": " << doc.error();
    return doc.ok() ? doc.value() : Engine::Json::Value();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

}  // namespace TestSupport
