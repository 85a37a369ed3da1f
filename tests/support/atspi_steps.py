#!/usr/bin/python3
"""Drives one program's windows through the AT-SPI tree, as a screen reader does.

Usage: atspi_steps.py APPLICATION STEP...

Each STEP is "verb|name|role|argument", done in order; every wait ends after 60 s:
  find|NAME|ROLE|           waits for the element
  act|NAME|ROLE|ACTION      waits for the element, then does its action named ACTION
  state|NAME|ROLE|STATE     waits until the element has STATE ("checked", "selected"),
                            or with a leading "!" until it has it no longer
  describe|NAME|ROLE|TEXT   waits until the element's description is TEXT
  before|NAME|ROLE|OTHER    waits until the element comes before the element named OTHER
                            in the tree's reading order (depth first)
  children|NAME|ROLE|A;B    waits until the names of the element's children are A, B, ...
  listen|NAME|ROLE|         from now on keeps the changes of description and state that
                            the element announces, as a screen reader hears them
  heard|NAME|ROLE|CHANGE    waits until the element announced CHANGE since it was listened
                            to: "description TEXT", or "STATE" / "!STATE" for a state set
                            or cleared ("checked")
ROLE is the AT-SPI role name ("check box", "page tab", ...), or "*" for any. NAME may be
"OUTER » INNER": an element named INNER inside one named OUTER. A failed step says what
it waited for and exits with status 1.
"""
import sys
import time

import pyatspi
from gi.repository import GLib

DEADLINE_SECONDS = 60


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def find(app_name, name, role):
    app = application(app_name)
    if app is None:
        return None
    return find_within(app, name.split(" » "), role)


def find_within(node, names, role):
    """Depth first, each element looked at once: the first element named names[-1]
    (with the role) inside elements named names[0], names[1], ... in turn."""
    for child in node:
        if child is None:
            continue
        if child.name == names[0]:
            if len(names) == 1:
                if role in ("*", child.getRoleName()):
                    return child
            else:
                found = find_within(child, names[1:], role)
                if found is not None:
                    return found
                continue
        found = find_within(child, names, role)
        if found is not None:
            return found
    return None


def reading_order(app_name):
    app = application(app_name)
    names = []

    def walk(node):
        for child in node:
            if child is not None:
                names.append(child.name)
                walk(child)

    walk(app)
    return names


def comes_before(app_name, name, other):
    names = reading_order(app_name)
    name = name.split(" » ")[-1]
    return name in names and other in names and names.index(name) < names.index(other)


announced = []


def keep_announcement(event):
    try:
        name = event.source.name
    except Exception:  # the element went away meanwhile
        return
    if event.type.startswith("object:property-change:accessible-description"):
        # Some toolkits send the element, not the text, with the change: read it.
        text = event.any_data if isinstance(event.any_data, str) else event.source.description
        announced.append((name, f"description {text}"))
    elif event.type.startswith("object:state-changed:"):
        state = event.type.split(":")[2]
        announced.append((name, state if event.detail1 else "!" + state))


def pump_events():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_for(what, probe):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while True:
        pump_events()
        try:
            result = probe()
        except Exception:  # an element that went away meanwhile
            result = None
        if result:
            return result
        if time.monotonic() > deadline:
            print(f"gave up waiting for {what}", file=sys.stderr)
            sys.exit(1)
        time.sleep(0.05)


def state_named(state):
    return getattr(pyatspi, "STATE_" + state.upper().replace(" ", "_"))


def main():
    app_name, steps = sys.argv[1], sys.argv[2:]
    for step in steps:
        verb, name, role, argument = step.split("|")
        node = wait_for(f"{role} '{name}'", lambda: find(app_name, name, role))
        if verb == "find":
            pass
        elif verb == "act":
            actions = node.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            if argument not in names:
                print(f"{role} '{name}' has the actions {names}, not '{argument}'", file=sys.stderr)
                sys.exit(1)
            actions.doAction(names.index(argument))
        elif verb == "state":
            wanted = not argument.startswith("!")
            state = state_named(argument.lstrip("!"))
            wait_for(f"{role} '{name}' {argument}",
                     lambda: find(app_name, name, role).getState().contains(state) == wanted)
        elif verb == "before":
            wait_for(f"{role} '{name}' before '{argument}'", lambda: comes_before(app_name, name, argument))
        elif verb == "children":
            wanted = argument.split(";") if argument else []
            wait_for(f"{role} '{name}' with the children {wanted}",
                     lambda: [child.name for child in find(app_name, name, role)] == wanted)
        elif verb == "listen":
            pyatspi.Registry.registerEventListener(keep_announcement,
                                                   "object:property-change:accessible-description",
                                                   "object:state-changed")
        elif verb == "heard":
            inner = name.split(" » ")[-1]
            wait_for(f"{role} '{name}' announcing '{argument}'", lambda: (inner, argument) in announced)
        elif verb == "describe":
            wait_for(f"{role} '{name}' described as '{argument}'",
                     lambda: find(app_name, name, role).description == argument)
        else:
            print(f"unknown step {step}", file=sys.stderr)
            sys.exit(2)
        print(f"done: {step}", flush=True)


if __name__ == "__main__":
    main()
