#!/usr/bin/env python3
"""Writes Resources/DialogSettings.nib, the settings dialog's window "Dialog".

    plugin/bundle/make_dialog_nib.py

The layout is computed from the tables below so that columns stay aligned:
every group box lays its rows out on one grid, labels right-aligned to a
common edge, fields of one width, arrows right beside their field. The preview
and output groups form the left column, evolution, fractal, transform and
perspective the right one; the bottom right is left free for the host's OK
and Cancel buttons. Controls are listed in keyboard focus order: the
evolution field first, then the fields top to bottom and left to right.
"""
import json
import os

MARGIN = 12          # window edge to group, and between columns
GROUP_GAP = 10       # between stacked groups
INSET = 12           # group edge to its content, left and right
TOP = 24             # group top to its first row (the title sits on the edge)
ROW = 22             # height of a row's fields
PITCH = 30           # row to row
LABEL = 96           # label column, right-aligned
FIELD = 76
ARROWS = 13
UNIT = 16            # room for a unit after the arrows
COLUMN = INSET + LABEL + 6 + FIELD + 2 + ARROWS + UNIT  # one label/field/arrows column

PANE_WIDTH, PANE_HEIGHT = 480, 360
LEFT_WIDTH = PANE_WIDTH + 2 * INSET
RIGHT_WIDTH = 2 * COLUMN + INSET
BUTTON_STRIP = 46    # under the right column: the host's OK and Cancel


def nova(n):
    return {"signature": "NOVA", "id": n}


def box(left, top, width, height):
    return {"left": left, "top": top, "width": width, "height": height}


def row_top(row):
    return TOP + row * PITCH


def column_left(column):
    return column * COLUMN


def label(text, row, column):
    return {"kind": "staticText", "text": text, "font": {"just": "right"},
            "bounds": box(column_left(column) + INSET, row_top(row) + 3, LABEL, 16)}


def field_left(column):
    return column_left(column) + INSET + LABEL + 6


def number(text, row, column, field_id, arrows_id=None, unit=None):
    """A label, a number field, its arrows and an optional unit."""
    left = field_left(column)
    controls = [label(text, row, column),
                {"kind": "editText", "id": nova(field_id), "bounds": box(left, row_top(row), FIELD, ROW)}]
    if arrows_id is not None:
        controls.append({"kind": "littleArrows", "id": nova(arrows_id),
                         "bounds": box(left + FIELD + 2, row_top(row), ARROWS, ROW)})
    if unit:
        controls.append({"kind": "staticText", "text": unit,
                         "bounds": box(left + FIELD + 2 + ARROWS + 3, row_top(row) + 3, UNIT - 3, 16)})
    return controls


def check(text, control_id, row, column):
    return {"kind": "checkBox", "id": nova(control_id), "title": text, "value": 0,
            "bounds": box(field_left(column), row_top(row) + 2, COLUMN - LABEL - INSET, 18)}


def popup(text, control_id, row, column, width):
    return [label(text, row, column),
            {"kind": "popup", "id": nova(control_id), "bounds": box(field_left(column), row_top(row), width, ROW)}]


def group(title, left, top, width, rows, children):
    height = TOP + rows * PITCH - (PITCH - ROW) + INSET
    return {"kind": "groupBox", "title": title, "bounds": box(left, top, width, height), "children": children}


def flatten(items):
    out = []
    for item in items:
        out.extend(item if isinstance(item, list) else [item])
    return out


def right_column():
    left = MARGIN + LEFT_WIDTH + MARGIN
    groups = [
        ("Evolution", 2, [
            number("Evolution", 0, 0, 100, 101),
            number("Loop every", 0, 1, 130, 131),
            number("Random seed", 1, 0, 102),
            {"kind": "bevel", "id": nova(141), "title": "New Seed",
             "bounds": box(field_left(1), row_top(1), FIELD + 2 + ARROWS, ROW)},
        ]),
        ("Fractal", 3, [
            popup("Fractal type", 112, 0, 0, FIELD + 2 + ARROWS + UNIT + 2 + LABEL - 20),
            check("Invert", 113, 0, 1),
            number("Complexity", 1, 0, 120, 121),
            number("Contrast", 1, 1, 104, 105),
            number("Brightness", 2, 0, 106, 107),
        ]),
        ("Transform", 4, [
            number("Rotation", 0, 0, 118, 119, "°"),
            number("Offset X", 1, 0, 108, 109),
            number("Offset Y", 1, 1, 110, 111),
            number("Cell width", 2, 0, 122, 123),
            number("Cell height", 2, 1, 124, 125),
            number("Repeat X", 3, 0, 126, 127),
            number("Repeat Y", 3, 1, 128, 129),
        ]),
        ("Perspective", 3, [
            check("Perspective", 132, 0, 0),
            number("Angle", 1, 0, 133, 134, "°"),
            number("Turn", 1, 1, 139, 140, "°"),
            number("Centre X", 2, 0, 135, 136),
            number("Centre Y", 2, 1, 137, 138),
        ]),
    ]
    controls, top = [], MARGIN
    for title, rows, children in groups:
        g = group(title, left, top, RIGHT_WIDTH, rows, flatten(children))
        controls.append(g)
        top += g["bounds"]["height"] + GROUP_GAP
    return controls, top - GROUP_GAP


def left_column():
    preview_height = TOP + PANE_HEIGHT + 10 + ROW + INSET
    below = TOP + PANE_HEIGHT + 10
    buttons_right = INSET + PANE_WIDTH
    preview = {"kind": "groupBox", "title": "Preview", "bounds": box(MARGIN, MARGIN, LEFT_WIDTH, preview_height),
               "children": [
                   {"kind": "userPane", "id": nova(91), "bounds": box(INSET, TOP, PANE_WIDTH, PANE_HEIGHT)},
                   {"kind": "checkBox", "id": nova(92), "title": "Preview", "value": 1,
                    "bounds": box(INSET, below + 2, 100, 18)},
                   {"kind": "bevel", "id": nova(93), "title": "Refresh",
                    "bounds": box(buttons_right - 2 * 28 - 8 - 76, below, 76, ROW)},
                   {"kind": "bevel", "id": nova(95), "title": "\u2212",
                    "bounds": box(buttons_right - 2 * 28 - 4, below, 28, ROW)},
                   {"kind": "bevel", "id": nova(94), "title": "+",
                    "bounds": box(buttons_right - 28, below, 28, ROW)},
               ]}
    output_top = MARGIN + preview_height + GROUP_GAP
    output = group("Output", MARGIN, output_top, LEFT_WIDTH, 2, flatten([
        label("Colour", 0, 0),
        {"kind": "bevel", "id": nova(114), "bounds": box(field_left(0), row_top(0), 48, ROW)},
        popup("Mode", 115, 0, 1, 150),
        number("Opacity", 1, 0, 116, 117, "%"),
    ]))
    return [output, preview], output_top + output["bounds"]["height"]


def main():
    right, right_bottom = right_column()
    left, left_bottom = left_column()
    width = MARGIN + LEFT_WIDTH + MARGIN + RIGHT_WIDTH + MARGIN
    height = max(left_bottom + MARGIN, right_bottom + BUTTON_STRIP)
    # Focus order: the right column's fields first (evolution on top), then
    # the output group; the preview's controls take no focus.
    window = {
        "name": "Dialog",
        "comment": "Settings of the noise effect; control IDs are the dialog's, their command IDs come from the IDs.",
        "class": "document",
        "attributes": ["standardHandler"],
        "bounds": box(80, 60, width, height),
        "title": "Fractal Noise",
        "controls": right + left,
    }
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "Resources", "DialogSettings.nib"), "w") as f:
        json.dump({"windows": [window]}, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    main()
