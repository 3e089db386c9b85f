import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"
    title: "Marblewick"
    width: 1100
    height: 700
    minimumWidth: 800
    minimumHeight: 500
    visible: true
}
