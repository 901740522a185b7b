#!/usr/bin/env python3
"""Checks what CTest gives every case of the GoogleTest programs: a name of
its own, the whole environment its program names (Qt offscreen and the program
folder), a time limit and a place on a shared sound server. Run by CTest with the build folder as its argument.

The listing is made from a copy of the build folder's test files in a folder of
its own: ctest writes its log (Testing/Temporary/LastTest.log) into the folder
it lists, and in the build folder that would replace the log of the run this
check is part of."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

build = sys.argv[1]
with tempfile.TemporaryDirectory() as copy:
    # Each folder's test file includes the others by paths relative to it,
    # and the files of the found cases by full paths into the build folder.
    for folder, subfolders, files in os.walk(build):
        subfolders[:] = [s for s in subfolders if s != "Testing"]
        if "CTestTestfile.cmake" in files:
            target = os.path.join(copy, os.path.relpath(folder, build))
            os.makedirs(target, exist_ok=True)
            shutil.copy(os.path.join(folder, "CTestTestfile.cmake"), target)
    listing = subprocess.run(["ctest", "--test-dir", copy, "-N", "--show-only=json-v1"],
                             capture_output=True, text=True, check=True).stdout
faults = []
cases = 0
seen = set()
for test in json.loads(listing)["tests"]:
    command = test.get("command") or []
    if not any(arg.startswith("--gtest_filter=") for arg in command):
        continue
    cases += 1
    if test["name"] in seen:
        faults.append(f"{test['name']}: two cases of this name")
    seen.add(test["name"])
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    names = [entry.split("=", 1)[0] for entry in env]
    missing = [n for n in ("QT_QPA_PLATFORM", "PIBO_PROGRAM_FOLDER") if n not in names]
    if missing:
        faults.append(f"{test['name']}: no {', '.join(missing)} in {env}")
    if len(set(names)) != len(names):
        faults.append(f"{test['name']}: an entry twice in {env}")
    groups = props.get("RESOURCE_GROUPS", [])
    if [[(r.get(".type"), r.get("slots")) for r in g.get("requirements", [])] for g in groups] != [[("sound", 1)]]:
        faults.append(f"{test['name']}: no place on a shared sound server ({groups})")
    if not 0 < props.get("TIMEOUT", 0) <= 600:
        faults.append(f"{test['name']}: time limit {props.get('TIMEOUT')}")
for fault in faults[:20]:
    print(fault)
print(f"{cases} cases, {len(faults)} faults")
sys.exit(1 if faults or cases == 0 else 0)
