"""End-to-end tests of the real program under Xvfb through WebKitWebDriver, one test file a CTest
entry. They run from the repository root, e.g. `python3 -m unittest -v tests.e2e.test_startup`."""
