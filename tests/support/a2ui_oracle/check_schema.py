#!/usr/bin/python3
"""Checks A2UI messages against the standard's v0.9 JSON schemas (vendored in schemas/) for
the agent card tests: reads a JSON array of messages from the file named by the first
argument and prints a JSON array of booleans, one per message (valid or not)."""
import json
import pathlib
import sys

import jsonschema

HERE = pathlib.Path(__file__).resolve().parent / "schemas"


def load(name):
    return json.loads((HERE / name).read_text(encoding="utf-8"))


# The folder the vendored schemas name themselves under.
BASE = load("common_types.json")["$id"].rsplit("/", 1)[0] + "/"


def main():
    top = load("server_to_client.json")
    # The messages name the catalog they are checked with as "catalog.json".
    store = {
        BASE + "server_to_client.json": top,
        BASE + "common_types.json": load("common_types.json"),
        BASE + "catalog.json": load("basic_catalog.json"),
    }
    try:
        from referencing import Registry, Resource
    except ImportError:  # Debian's older jsonschema resolves through a store
        resolver = jsonschema.RefResolver.from_schema(top, store=store)
        validator = jsonschema.Draft202012Validator(top, resolver=resolver)
    else:
        registry = Registry().with_resources(
            [(uri, Resource.from_contents(doc)) for uri, doc in store.items()])
        validator = jsonschema.Draft202012Validator(top, registry=registry)
    messages = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    print(json.dumps([validator.is_valid(m) for m in messages]))


if __name__ == "__main__":
    main()
