#!/usr/bin/python3
"""Checks a catalog item's data schema for the agent card tests: reads {"schema": ...,
"values": [...]} from the file named by the first argument, checks that the schema is a
valid JSON Schema (2020-12) and validates each value against it, references into the
standard's common types resolved from the vendored schemas. Prints
{"schemaValid": bool, "valid": [bool, ...]}."""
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
    data = json.loads(pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"))
    schema = dict(data["schema"])
    try:
        jsonschema.Draft202012Validator.check_schema(schema)
        schema_valid = True
    except jsonschema.SchemaError:
        schema_valid = False
    # The item sits next to the common types; their function calls name the basic
    # catalog's functions (as "catalog.json").
    schema["$id"] = BASE + "image_item.json"
    store = {
        BASE + "common_types.json": load("common_types.json"),
        BASE + "catalog.json": load("basic_catalog.json"),
    }
    resolver = jsonschema.RefResolver.from_schema(schema, store=store)
    validator = jsonschema.Draft202012Validator(schema, resolver=resolver)
    print(json.dumps({"schemaValid": schema_valid,
                      "valid": [validator.is_valid(v) for v in data["values"]]}))


if __name__ == "__main__":
    main()
