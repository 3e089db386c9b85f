import QtQuick

// What the invite's state offers its sheet. Whether the address may be
// sent is the presenter's flag, set by the test; each invite and cancel
// the sheet asks for is logged in `calls`, whatever the flag says.
QtObject {
    property string email: ""
    property bool isInviteDisabled: true
    property var calls: []

    function invite() { calls = calls.concat(["invite:" + email]) }
    function cancel() {
        calls = calls.concat(["cancel"])
        email = ""
    }
}
