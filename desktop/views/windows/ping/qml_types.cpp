/*
 * Registers one QML module in two passes: first the C++ state classes, which QML may name but not
 * create, then the views, each loaded from a resource file. The work is done once in the process
 * and does not use the engine passed in, so a call for a second engine adds nothing. A new state
 * class needs its own registration line, while a new view needs an entry in the file list and a
 * QML file of that name in the resources.
 */
#include "desktop/views/windows/ping/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/ping/answer_sheet.hpp"
#include "desktop/views/windows/ping/choice_answer.hpp"
#include "desktop/views/windows/ping/confirmation_answer.hpp"
#include "desktop/views/windows/ping/multi_select_answer.hpp"
#include "desktop/views/windows/ping/plain_answer.hpp"
#include "desktop/views/windows/ping/questions_answer.hpp"
#include "desktop/views/windows/ping/settings_state.hpp"
#include "desktop/views/windows/ping/sidebar_button.hpp"
#include "desktop/views/windows/ping/text_answer.hpp"
#include "desktop/views/windows/ping/window_state.hpp"

namespace mw::views::ping {
namespace {

// Both passes register under this URI with version 1.0, so a single import reaches states and
// views alike.
constexpr const char* ping_module_uri = "Marblewick.Ping";

// The views written in QML, by their file names.
constexpr std::array ping_view_files{"RichResponseSheet",
                                     "ResponseFormFrame",
                                     "ConfirmationResponseView",
                                     "ChoiceResponseView",
                                     "MultiSelectResponseView",
                                     "TextInputResponseView",
                                     "QuestionsResponseView",
                                     "QuestionsInput",
                                     "PingNotificationView",
                                     "PingWindowView",
                                     "PingWindowRow",
                                     "PingWindowOverlay",
                                     "PingWindowAlert",
                                     "QueueItemRow",
                                     "QueueAddSheet",
                                     "PingSettingsView",
                                     "PingSettingsSection",
                                     "PingSettingsCommandRow",
                                     "PingSidebarButton"};

}  // namespace

void register_ping_views(QQmlEngine& /*engine*/) {
  // Qt's QML type registry is shared by the whole process, so the guard is static rather than kept
  // per engine. A concurrent caller waits in call_once until the first has finished registering.
  static std::once_flag types;
  std::call_once(types, [] {
    // The presenter makes these; QML only reads them and calls their actions.
    const QString made_in_cpp = QStringLiteral("made by the presenter");
    // An uncreatable type can still be named in QML, for example as the type of a property; the
    // message is the error reported when a document tries to instantiate it.
    qmlRegisterUncreatableType<AnswerSheet>(ping_module_uri, 1, 0, "AnswerSheet", made_in_cpp);
    qmlRegisterUncreatableType<AnswerForm>(ping_module_uri, 1, 0, "AnswerForm", made_in_cpp);
    qmlRegisterUncreatableType<ConfirmationAnswer>(ping_module_uri, 1, 0, "ConfirmationAnswer", made_in_cpp);
    qmlRegisterUncreatableType<ChoiceAnswer>(ping_module_uri, 1, 0, "ChoiceAnswer", made_in_cpp);
    qmlRegisterUncreatableType<MultiSelectAnswer>(ping_module_uri, 1, 0, "MultiSelectAnswer", made_in_cpp);
    qmlRegisterUncreatableType<TextAnswer>(ping_module_uri, 1, 0, "TextAnswer", made_in_cpp);
    qmlRegisterUncreatableType<QuestionsAnswer>(ping_module_uri, 1, 0, "QuestionsAnswer", made_in_cpp);
    qmlRegisterUncreatableType<PlainAnswer>(ping_module_uri, 1, 0, "PlainAnswer", made_in_cpp);
    qmlRegisterUncreatableType<PingSettingsState>(ping_module_uri, 1, 0, "PingSettingsState", made_in_cpp);
    // The view takes the object's name.
    qmlRegisterUncreatableType<PingSidebarButton>(ping_module_uri, 1, 0, "PingSidebarButtonState", made_in_cpp);
    qmlRegisterUncreatableType<PingWindowState>(ping_module_uri, 1, 0, "PingWindowState", made_in_cpp);
    qmlRegisterUncreatableType<QueueItemRowState>(ping_module_uri, 1, 0, "QueueItemRowState", made_in_cpp);
    qmlRegisterUncreatableType<QueueAddSheetState>(ping_module_uri, 1, 0, "QueueAddSheetState", made_in_cpp);
    // Each entry serves as both file name and type name: "QueueItemRow" registers
    // qrc:/views/windows/ping/QueueItemRow.qml as the type QueueItemRow. An entry must therefore
    // start with a capital letter, as QML type names do.
    for (const char* name : ping_view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/ping/%1.qml").arg(QLatin1String(name))), ping_module_uri,
                      1, 0, name);
    }
  });
}

}  // namespace mw::views::ping
