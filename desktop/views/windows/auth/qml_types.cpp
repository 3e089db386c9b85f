#include "desktop/views/windows/auth/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/auth/auth_flow.hpp"

namespace mw::views::auth {
namespace auth_types {

constexpr const char* module_uri = "Marblewick.Auth";

// The views written in QML, by their file names.
constexpr std::array view_files{
    "AuthView",          "AuthEmailStep",           "AuthTermsStep",         "AuthCodeStep",
    "AuthPasswordStep",  "AuthConfirmPasswordStep", "AuthLoginPasswordStep", "AuthResetEmailStep",
    "AuthResetCodeStep", "AuthNewPasswordStep",     "AuthPrimaryButton",     "AuthCheckboxRow",
    "AuthField",         "AuthPasswordField",       "AuthLinkButton",        "AccountMenu",
    "AccountButton",     "SettingsButton"};

}  // namespace auth_types

void register_auth_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    // The screen's host makes it; QML reads it, calls its actions and names
    // its steps.
    qmlRegisterUncreatableType<AuthFlow>(auth_types::module_uri, 1, 0, "AuthFlow",
                                         QStringLiteral("made by the screen's host"));
    for (const char* name : auth_types::view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/auth/%1.qml").arg(QLatin1String(name))),
                      auth_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::auth
