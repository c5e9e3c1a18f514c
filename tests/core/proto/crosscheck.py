"""Cross-checks the hand-written golden encodings with python3-protobuf.

Usage: crosscheck.py <dir of generated *_pb2 modules> <golden_cases.json>
"""
import importlib
import json
import pathlib
import sys

from google.protobuf import message_factory, descriptor_pool, text_format


def main():
    modules, golden = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    sys.path.insert(0, str(modules))
    generated = sorted((modules / 'core' / 'proto').glob('*_pb2.py'))
    if not generated:
        print('no generated modules in %s (build target core_proto_python)' % modules)
        return 1
    for path in generated:
        importlib.import_module('core.proto.' + path.stem)
    pool = descriptor_pool.Default()
    factory = message_factory.MessageFactory(pool)
    failures = 0
    for case in json.loads(golden.read_text(encoding='utf-8'))['cases']:
        cls = factory.GetPrototype(pool.FindMessageTypeByName(case['type']))
        expected = bytes.fromhex(case['bytes'].replace('|', ' '))
        from_text = text_format.Parse(case['text'], cls())
        encoded = from_text.SerializeToString()
        from_bytes = cls.FromString(expected)
        if encoded != expected or from_bytes != from_text:
            failures += 1
            print('MISMATCH %s: encoded %s, expected %s'
                  % (case['name'], encoded.hex(' '), expected.hex(' ')))
        else:
            print('ok %s' % case['name'])
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
