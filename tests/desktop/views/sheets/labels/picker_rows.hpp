#pragma once

// The label picker's rows as QML reads them: by role name.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QVariant>

#include <string>
#include <vector>

#include "desktop/views/sheets/labels/label_picker.hpp"

namespace mw::test {

// A row's value for a role, by the name QML binds it under.
inline QVariant role_of(const views::sheets::LabelPickerRows& rows, int row, const char* role_name) {
  const int role = rows.roleNames().key(QByteArray(role_name), -1);
  EXPECT_NE(role, -1) << role_name;
  return rows.data(rows.index(row), role);
}

inline std::vector<std::string> column(const views::sheets::LabelPickerRows& rows, const char* role_name) {
  std::vector<std::string> values;
  for (int row = 0; row < rows.rowCount(); ++row)
    values.push_back(role_of(rows, row, role_name).toString().toStdString());
  return values;
}

// The ids whose rows show a check mark.
inline std::vector<std::string> marked(const views::sheets::LabelPickerRows& rows) {
  std::vector<std::string> ids;
  for (int row = 0; row < rows.rowCount(); ++row) {
    if (role_of(rows, row, "assigned").toBool()) ids.push_back(role_of(rows, row, "labelId").toString().toStdString());
  }
  return ids;
}

}  // namespace mw::test
