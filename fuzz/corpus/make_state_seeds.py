#!/usr/bin/env python3
"""Writes the seed inputs of the state fuzzer: host-state blobs in JUCE's value-tree
stream format, as the plug-in saves them, plus a few damaged and unusual ones."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def compressed_int(value):
    magnitude = abs(value)
    data = b""
    while magnitude > 0:
        data += bytes([magnitude & 0xFF])
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + data


def string(text):
    return text.encode("utf-8") + b"\0"


def var(value):
    if isinstance(value, bool):
        return compressed_int(1) + bytes([2 if value else 3])
    if isinstance(value, int):
        return compressed_int(5) + bytes([1]) + struct.pack("<i", value)
    if isinstance(value, float):
        return compressed_int(9) + bytes([4]) + struct.pack("<d", value)
    encoded = value.encode("utf-8")
    return compressed_int(len(encoded) + 2) + bytes([5]) + encoded + b"\0"


def tree(kind, properties=(), children=()):
    data = string(kind) + compressed_int(len(properties))
    for name, value in properties:
        data += string(name) + var(value)
    data += compressed_int(len(children))
    for child in children:
        data += child
    return data


def param(identifier, value=None):
    properties = [("id", identifier)]
    if value is not None:
        properties.append(("value", value))
    return tree("PARAM", properties)


DEFAULTS = [("predrive", -36.0), ("postgain", 0.0), ("mix", 100.0), ("drivetype", 1.0), ("poweR power", 1.0)]
PRESET_PROPERTIES = [("Current_Selected_Preset", "Default"), ("Preset_Has_Been_Modified", False)]

seeds = {
    "default.state": tree("KORVA", PRESET_PROPERTIES, [param(i, v) for i, v in DEFAULTS]),
    "edited.state": tree("KORVA", [("Current_Selected_Preset", "Crunch"), ("Preset_Has_Been_Modified", True)],
                         [param("predrive", -20.0), param("postgain", 6.5), param("mix", 42.5),
                          param("drivetype", 4.0), param("poweR power", 0.0)]),
    # Values as other types, out of range, missing, and unknown IDs.
    "odd-values.state": tree("KORVA", [], [param("predrive", "-1e9"), param("postgain", 99),
                                          param("mix", "nan"), param("drivetype", 3.7),
                                          param("poweR power", True), param("unknown", 1.0)]),
    "missing-values.state": tree("KORVA", PRESET_PROPERTIES, [param("mix"), param("drivetype")]),
    "no-children.state": tree("OTHER"),
}

# A blob cut short in the middle of its children.
seeds["truncated.state"] = seeds["default.state"][: len(seeds["default.state"]) * 2 // 3]

os.makedirs(os.path.join(HERE, "state"), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(HERE, "state", name), "wb") as seed:
        seed.write(data)
