#!/usr/bin/env python3
"""Checks the layering of the sources: each layer uses only those below it.

    host/     host services
    runtime/  the guest runtime
    pc/       the emulated PC
    game/, player/  the two translated programs
    app/      the application on top

Fails (status 1, one line per fault) when
  - a file includes a header of a layer above its own (or game/ and player/
    include each other's);
  - given the object files of the build: an object calls or uses a symbol
    defined by an object of a layer above its own, or a symbol declared in
    one layer's headers is defined in another layer.

    tools/check-layers.py [--root DIR] [--objects 'a.o;b.o;...' | --objects a.o b.o ...]
    tools/check-layers.py --self-test
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

LAYERS = ("host", "runtime", "pc", "game", "player", "app")
RANK = {"host": 0, "runtime": 1, "pc": 2, "game": 3, "player": 3, "app": 4}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def may_use(user, used):
    """True when a file of layer `user` may use layer `used`."""
    if user == used:
        return True
    if RANK[used] == RANK[user]:
        return False  # game/ and player/ stay apart
    return RANK[used] < RANK[user]


def layer_of_path(rel):
    top = rel.replace("\\", "/").split("/")[0]
    return top if top in RANK else None


def sources(root):
    for layer in LAYERS:
        for base, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    yield layer, path, os.path.relpath(path, root)


def check_includes(root):
    faults = []
    for layer, path, rel in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = layer_of_path(included)
            if target and not may_use(layer, target):
                faults.append(f"{rel}: includes {included} ({layer}/ may not use {target}/)")
    return faults


# Declarations at file scope of a header: functions and extern variables.
FUNC_DECL = re.compile(r"^(?:extern\s+)?(?:\[\[[^\]]*\]\]\s*)?[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*\([^;{]*\)\s*(?:noexcept\s*)?(?:__attribute__\s*\(\(.*\)\)\s*)?;")
EXTERN_VAR = re.compile(r"^extern\s+[^;(]*?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])*\s*;")


def header_declarations(root):
    """Maps each name declared at file scope of a header to the layers that declare it."""
    declared = {}
    for layer, path, rel in sources(root):
        if not path.endswith(".h"):
            continue
        depth = 0
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                stripped = line.split("//")[0].strip()
                if depth == 0:
                    for pattern in (EXTERN_VAR, FUNC_DECL):
                        m = pattern.match(stripped)
                        if m:
                            declared.setdefault(m.group(1), set()).add(layer)
                            break
                depth += stripped.count("{") - stripped.count("}")
                if depth < 0:
                    depth = 0
    return declared


def object_layer(path):
    parts = path.replace("\\", "/").split("/")
    if "gen" in parts:  # the generated address tables belong to their program
        name = parts[-1]
        return "game" if name.startswith("mxls") else "player" if name.startswith("play") else None
    if "moxel.dir" in parts:
        rest = parts[parts.index("moxel.dir") + 1:]
        return rest[0] if rest and rest[0] in RANK else None
    return None


def nm(flags, objects):
    """Yields (object, nm line) for every line nm prints, asking for many objects at once."""
    for i in range(0, len(objects), 256):
        chunk = objects[i:i + 256]
        out = subprocess.run(["nm", "-C", "-A", *flags, *chunk], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            cut = line.find(".o:") + 2
            if cut > 1:
                yield line[:cut], line[cut + 1:].strip()


def check_objects(objects, declared):
    faults = []
    objects = [o for o in objects if object_layer(o)]
    defined = {}  # symbol -> (layer, object)
    undefined = {o: (object_layer(o), []) for o in objects}
    for obj, line in nm(["--defined-only"], objects):
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "TDBR":
            defined.setdefault(parts[2], (object_layer(obj), obj))
    for obj, line in nm(["-u"], objects):
        if line.startswith("U "):
            undefined[obj][1].append(line[2:].strip())
    for obj, (layer, symbols) in sorted(undefined.items()):
        for sym in symbols:
            owner = defined.get(sym)
            if owner and not may_use(layer, owner[0]):
                faults.append(f"{os.path.basename(obj)} ({layer}/) uses {sym}, defined in {owner[0]}/ "
                              f"({os.path.basename(owner[1])})")
    for sym, (layer, obj) in sorted(defined.items()):
        name = sym.split("(")[0]
        if "::" in name or " " in name:
            continue
        layers = declared.get(name)
        if layers and layer not in layers:
            faults.append(f"{name} is declared in {'/ and '.join(sorted(layers))}/ but defined in {layer}/ "
                          f"({os.path.basename(obj)})")
    return faults


def self_test():
    """The check passes a clean tree and fails planted faults."""
    tmp = tempfile.mkdtemp(prefix="check-layers-")
    try:
        def write(rel, text):
            path = os.path.join(tmp, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        write("host/host.h", "#pragma once\nvoid host_log(const char* text);\n")
        write("runtime/rt.h", '#pragma once\n#include "host/host.h"\nint rt_poll();\n')
        write("pc/dev.cpp", '#include "runtime/rt.h"\n')
        write("app/main.cpp", '#include "pc/dev.h"\n#include "runtime/rt.h"\n')
        ok = not check_includes(tmp)
        write("runtime/poll.cpp", '#include "runtime/rt.h"\n#include "pc/dev.h"\n')
        planted = check_includes(tmp)
        caught = len(planted) == 1 and "runtime/poll.cpp" in planted[0]
        write("runtime/poll.cpp", '#include "runtime/rt.h"\n')
        write("host/log.cpp", '#include "app/shell.h"\n')
        caught_host = any("host/log.cpp" in f for f in check_includes(tmp))
        declared = header_declarations(tmp)
        found_decls = declared.get("host_log") == {"host"} and declared.get("rt_poll") == {"runtime"}
    finally:
        shutil.rmtree(tmp)
    for name, good in (("a clean tree passes", ok), ("an upward include in runtime/ fails", caught),
                       ("an include of app/ in host/ fails", caught_host),
                       ("header declarations are found", found_decls)):
        print(("ok    " if good else "FAIL  ") + name)
    return 0 if ok and caught and caught_host and found_decls else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--objects", nargs="*", default=[], help="object files (a ;-separated list is split)")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    root = os.path.abspath(args.root)
    objects = [o for arg in args.objects for o in arg.split(";") if o]
    faults = check_includes(root)
    if objects:
        faults += check_objects(objects, header_declarations(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering faults: each layer uses only those below it (see docs/DEVELOPING.md, Layout)")
        return 1
    print(f"layers ok ({'includes and ' + str(len(objects)) + ' objects' if objects else 'includes'})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
