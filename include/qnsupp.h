/*
 * qnsupp.h - umbrella header of libqnsupp: includes every family header.
 *
 * Each family header opens with what the family is for, who owns what its
 * functions return, and the rules shared by its calls; common.h states the
 * conventions that hold for the whole library.
 */
#ifndef QNSUPP_H
#define QNSUPP_H

#include "qnsupp/common.h"
#include "qnsupp/memory.h"
#include "qnsupp/nodes.h"
#include "qnsupp/strfunc.h"

#endif /* QNSUPP_H */
