import QtQuick
import QtQuick.Controls
import QtTest
import Marblewick.Kit
import Marblewick.Editor

// The raw view on notes longer than a screen: scrolled about, drawn to its
// bottom edge, and styled as it grows by a paste.
Item {
    id: root
    width: 700
    height: 500

    Component {
        id: rawComponent
        HighlightedMarkdownEditor {
            width: 600
            height: 400
        }
    }

    TestCase {
        name: "LongRawNote"
        when: windowShown

        // About `size` characters of mixed markdown, numbered so no two
        // lines are alike.
        function longNote(size) {
            const lines = []
            let length = 0
            for (let n = 0; length < size; ++n) {
                const line = n % 40 === 0 ? "# Part " + n
                           : n % 7 === 0 ? "- item **" + n + "** with `code`"
                           : n % 11 === 0 ? "> a quote *" + n + "* and [a link](x.org/" + n + ")"
                           : "Line " + n + " of plain words, some **bold** and some _slanted_ ones."
                lines.push(line)
                length += line.length + 1
            }
            return lines.join("\n")
        }

        // Waits for a frame drawn from now on. One is asked for, so a view
        // with nothing new to draw is not waited on until the timeout.
        function drawn(view) {
            view.Window.window.update()
            verify(waitForRendering(view), "no frame was drawn")
        }

        function makeEditor(text) {
            const view = createTemporaryObject(rawComponent, root, { text: text })
            verify(view)
            compare(view.rawDocument.text(), text)
            drawn(view)
            return view
        }

        function scrollTo(view, y) {
            view.contentItem.contentY = y
            drawn(view)
        }

        // Rows of the view's picture, from `top` down to `bottom`, that hold
        // a pixel of the text's colour family (anything far from the
        // background).
        function rowsWithInk(image, top, bottom) {
            const background = Theme.colors.background
            let rows = 0
            for (let y = top; y < bottom; ++y) {
                for (let x = 8; x < image.width - 8; x += 2) {
                    const pixel = image.pixel(x, y)
                    const distance = Math.abs(pixel.r - background.r) + Math.abs(pixel.g - background.g)
                                     + Math.abs(pixel.b - background.b)
                    if (distance > 0.3) {
                        ++rows
                        break
                    }
                }
            }
            return rows
        }

        function test_a_long_note_scrolled_to_its_middle_then_a_third_is_drawn() {
            const view = makeEditor(longNote(40000))
            view.highlightNow()
            const flickable = view.contentItem
            verify(flickable.contentHeight > 4 * view.height)
            for (const share of [1 / 2, 1 / 3, 3 / 4, 1 / 5, 1 / 2]) {
                scrollTo(view, flickable.contentHeight * share)
                // Scrolling styles the lines brought into view.
                view.highlightNow()
                drawn(view)
                const shown = view.textArea.positionAt(20, flickable.contentY + view.height / 2)
                verify(shown > 0 && shown < view.textArea.length, "share " + share)
            }
            verify(rowsWithInk(grabImage(view), 0, view.height) > view.height / 4)
        }

        function test_typing_into_a_long_note_scrolled_to_its_middle_is_drawn() {
            const view = makeEditor(longNote(40000))
            const flickable = view.contentItem
            scrollTo(view, flickable.contentHeight / 2)
            const at = view.textArea.positionAt(20, flickable.contentY + 40)
            view.textArea.forceActiveFocus()
            view.textArea.cursorPosition = at
            EditorKeys.clicks(view.textArea, "**typed** ")
            drawn(view)
            view.highlightNow()
            drawn(view)
            scrollTo(view, flickable.contentHeight / 3)
            compare(view.rawDocument.text().substr(at, 10), "**typed** ")
        }

        function test_text_is_drawn_down_to_the_views_bottom_edge() {
            const view = makeEditor(longNote(40000))
            scrollTo(view, view.contentItem.contentHeight / 2)
            const image = grabImage(view)
            // Lines fill the view to its foot: no band is left blank.
            const band = 200
            verify(rowsWithInk(image, view.height - band, view.height) > band / 4,
                   "rows with text in the bottom " + band + " px: "
                   + rowsWithInk(image, view.height - band, view.height))
        }

        function test_past_the_last_line_is_room_to_scroll_and_no_more() {
            const view = makeEditor(longNote(40000))
            const flickable = view.contentItem
            scrollTo(view, flickable.contentHeight + flickable.bottomMargin - view.height)
            const image = grabImage(view)
            // The last line sits about 200 px above the view's foot.
            compare(rowsWithInk(image, view.height - 195, view.height), 0)
            verify(rowsWithInk(image, view.height - 260, view.height - 200) > 0)
            const last = view.textArea.positionAt(20, flickable.contentY + view.height - 230)
            verify(last > view.textArea.length - 100, "a position near the end: " + last)
        }

        function test_a_note_grown_long_by_a_paste_is_drawn_as_one_opened_long() {
            const view = makeEditor("# Short\n\nA few words.\n")
            const area = view.textArea
            area.forceActiveFocus()
            area.cursorPosition = area.length
            const pasted = longNote(30000)
            area.insert(area.length, pasted)
            drawn(view)
            compare(view.rawDocument.text(), "# Short\n\nA few words.\n" + pasted)
            // Grown long, it draws only what is in view, as a note opened
            // long does.
            verify(EditorItems.observesViewport(area))
            const other = makeEditor(longNote(30000))
            verify(EditorItems.observesViewport(other.textArea))
            scrollTo(view, view.contentItem.contentHeight / 2)
            verify(rowsWithInk(grabImage(view), 0, view.height) > view.height / 4)
            // Cut back short, it draws all of it again.
            area.remove(20, area.length)
            drawn(view)
            verify(!EditorItems.observesViewport(area))
        }

        // A note of sections (a heading, a paragraph, a list, a numbered
        // list), `size` characters or more.
        function sectionedNote(size) {
            let text = ""
            for (let n = 1; text.length < size; ++n)
                text += "## Section " + n + "\n\nSome *emphasis* and **strong** words, `code` and a [link](x.org).\n\n"
                        + "- item one\n- item two with *stress*\n- [ ] a task\n\n1. first\n2. second\n\n"
            return text
        }

        // Opened and scrolled down while the slices style it: each list's
        // first marker ends as coloured as the next one, all the way down.
        function test_every_list_marker_of_a_long_note_ends_coloured() {
            const text = sectionedNote(10 * 1024)
            const view = makeEditor(text)
            const doc = view.textArea.textDocument
            for (let y = 0; y < view.contentItem.contentHeight; y += view.height / 2) scrollTo(view, y)
            const firsts = []
            for (let at = text.indexOf("- item one"); at >= 0; at = text.indexOf("- item one", at + 1)) firsts.push(at)
            verify(firsts.length > 20)
            const colour = (at) => { const f = EditorFormats.at(doc, at); return f.foreground ? f.foreground.toString() : "none" }
            tryVerify(() => firsts.every(at => colour(at) === colour(text.indexOf("- item two", at))), 10000,
                      "plain markers at " + firsts.filter(at => colour(at) !== colour(text.indexOf("- item two", at)))
                                                   .map(at => text.substring(0, at).split("\n").length).join(", "))
            verify(colour(firsts[0]) !== "none")
            // And drawn so: the marker's pixels carry its colour wherever
            // the view is scrolled to.
            const area = view.textArea
            const inkOf = (image, at) => {
                const box = area.positionToRectangle(at)
                const origin = area.mapToItem(view, box.x, box.y)
                let best = 0
                for (let x = origin.x; x < origin.x + 10; ++x) {
                    for (let y = origin.y; y < origin.y + box.height; ++y) {
                        const p = image.pixel(x, y)
                        best = Math.max(best, p.r - p.b)
                    }
                }
                return best
            }
            const plain = []
            let coloured = 0
            for (let y = 0; y < view.contentItem.contentHeight; y += view.height / 2) {
                scrollTo(view, y)
                const image = grabImage(view)
                for (const at of firsts) {
                    const top = area.positionToRectangle(at).y - y
                    if (top < 10 || top > view.height - 60) continue
                    const second = text.indexOf("- item two", at)
                    if (inkOf(image, second) > 0.3) ++coloured
                    if (inkOf(image, at) + 0.15 < inkOf(image, second)) plain.push(text.substring(0, at).split("\n").length)
                }
            }
            verify(coloured > 10, "the markers are drawn in their colour: " + coloured)
            compare(plain, [], "markers drawn without their colour on lines " + plain.join(", "))
        }

        // The strongest red-over-blue of the first characters of the line at
        // `at`, as drawn in `image`: a marker in the theme's colour is far
        // above plain text.
        function markerInk(view, image, at) {
            const area = view.textArea
            const box = area.positionToRectangle(at)
            const origin = area.mapToItem(view, box.x, box.y)
            let best = 0
            for (let x = Math.max(0, origin.x); x < origin.x + 10; ++x) {
                for (let y = Math.max(0, origin.y); y < Math.min(image.height, origin.y + box.height); ++y) {
                    const p = image.pixel(x, y)
                    best = Math.max(best, p.r - p.b)
                }
            }
            return best
        }

        // Opened and left where it is: the lines on screen that the slices
        // style after the first lines are drawn are drawn again in their
        // formats, without a scroll.
        function test_the_first_screen_is_drawn_in_its_formats_without_a_scroll() {
            const text = sectionedNote(10 * 1024)
            const view = makeEditor("")
            view.showText(text)
            const doc = view.textArea.textDocument
            const markers = []
            for (let at = text.indexOf("\n- item") + 1; at > 0; at = text.indexOf("\n- item", at) + 1) {
                if (view.textArea.positionToRectangle(at).y + 30 > view.height) break
                markers.push(at)
            }
            verify(markers.length >= 4, "markers on the first screen: " + markers.length)
            const coloured = (at) => { const f = EditorFormats.at(doc, at); return !!f.foreground && f.foreground.r - f.foreground.b > 0.3 }
            tryVerify(() => markers.every(coloured), 5000, "every marker on screen has its colour")
            // The frames after the last slice.
            drawn(view)
            drawn(view)
            const image = grabImage(view)
            const plain = markers.filter(at => markerInk(view, image, at) < 0.3)
                                 .map(at => text.substring(0, at).split("\n").length)
            compare(plain, [], "markers drawn without their colour on lines " + plain.join(", "))
        }
    }
}
