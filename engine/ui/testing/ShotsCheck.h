#pragma once
// The check every shots program's test makes: each picture is whole (its file holds an image of its
// window's size, and no caption was cut). Gives the pictures' names in order, for the caller to compare.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "engine/ui/Shots.h"

namespace tesser::testing {

inline std::vector<std::string> ExpectWholeShots(const std::vector<TShot>& shots) {
  std::vector<std::string> names;
  for (const TShot& shot : shots) {
    SCOPED_TRACE(shot.name);
    names.push_back(shot.name);
    std::string cut;
    for (const std::string& caption : shot.cut) cut += caption + "\n";
    EXPECT_EQ(cut, "");
    const QImage image(QString::fromStdString(shot.file));
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), shot.size);
  }
  return names;
}

}  // namespace tesser::testing
