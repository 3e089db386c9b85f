import QtQuick

// Text from outside (notes, users, agents, servers) shown as it is: never
// read as markup, so a note named "<img src=…>" loads nothing.
Text {
    textFormat: Text.PlainText
}
