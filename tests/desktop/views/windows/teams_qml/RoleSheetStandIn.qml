import QtQuick

// What a role change's state offers its sheet. A save logs the change it
// carries out ("onChangeRole:<role>") and stays in flight until the test
// answers it: a failure text keeps the sheet open with the pick, success
// logs "onDismiss" and asks the page's controller, `page`, to close it.
QtObject {
    property QtObject page: null
    property string memberUserId: "0190b1c2-aaaa-4bbb-8ccc-000000000002"
    readonly property string memberShortId: memberUserId.substring(0, 8)
    property string currentRole: "admin"
    property string selectedRole: currentRole
    readonly property var options: [
        { role: "admin", title: "Admin", description: "Can manage team members and settings",
          accessibleName: "Admin: Can manage team members and settings" },
        { role: "member", title: "Member", description: "Can view and edit shared content",
          accessibleName: "Member: Can view and edit shared content" }
    ]
    property bool isSaving: false
    property string errorMessage: ""
    readonly property bool hasError: errorMessage !== ""
    readonly property bool canSave: !isSaving && selectedRole !== currentRole
    readonly property bool canCancel: !isSaving
    readonly property string saveTitle: isSaving ? "Saving..." : "Save"
    property var calls: []

    function record(call) { calls = calls.concat([call]) }
    function pick(role) { selectedRole = role }
    function save() {
        if (!canSave) return
        isSaving = true
        errorMessage = ""
        record("onChangeRole:" + selectedRole)
    }
    function answer(failure) {
        if (failure !== "") {
            errorMessage = failure
            isSaving = false
            return
        }
        record("onDismiss")
        if (page) page.dismissRoleSheet()
    }
    function cancel() {
        if (isSaving) return
        record("onDismiss")
        if (page) page.dismissRoleSheet()
    }
}
