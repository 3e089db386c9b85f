import QtQuick
import QtQuick.Layouts
import QtTest
import Marblewick.Kit
import Marblewick.Settings

// A settings row keeps what it shows inside itself when the shown value
// grows after the row was laid out (a cached value replaced by the loaded
// one), both as its plain value and as items of its own.
Item {
    id: root
    width: 480
    height: 200

    ColumnLayout {
        id: column
        width: 400
        SettingsValueRow {
            id: plainRow
            label: "Account"
            value: "a@b.c"
        }
        SettingsValueRow {
            id: ownRow
            label: "Email"
            SafeText {
                id: ownValue
                text: "Not signed in"
            }
        }
    }

    TestCase {
        name: "SettingsValueRow"
        when: windowShown

        function rightEdge(item) { return item.mapToItem(column, item.width, 0).x }

        function test_a_value_that_grows_stays_inside_the_row() {
            const plainValue = findChild(plainRow, "settingsRowValue")
            tryVerify(() => !plainRow.isPolishScheduled && !ownRow.isPolishScheduled)
            plainRow.value = "someone.else@example.com"
            ownValue.text = "someone.else@example.com"
            wait(0)
            tryVerify(() => !plainRow.isPolishScheduled && !ownRow.isPolishScheduled)
            compare(plainValue.truncated, false, "cut although there is room")
            verify(rightEdge(plainValue) <= column.width + 0.5, "the plain value runs past the row")
            verify(rightEdge(ownValue) <= column.width + 0.5, "the row's own value runs past the row")
            verify(rightEdge(ownValue) >= column.width - 0.5, "the row's own value is not at its end")
        }
    }
}
