"""Pieces of bench/run-all: the screen, the demo service, the client and the yardsticks."""
