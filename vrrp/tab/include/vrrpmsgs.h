/*
 * The messages that open the error tables of the VRRP commands (codes
 * 100-108): the shared-memory and semaphore failures, each given the system
 * error text. A command's table starts with VRRP_SYSV_ERRMSGS and goes on
 * with its own codes from 109.
 */
#pragma once

#define VRRP_SYSV_ERRMSGS                                 \
    {100, "Can't get shared memory id (%s)."},            \
    {101, "Can't attach shared memory (%s)."},            \
    {102, "Can't dttach shared memory (%s)."},            \
    {103, "Can't get semaphre id (%s)."},                 \
    {104, "Can't set all semaphre value (%s)."},          \
    {105, "Semaphre write lock error (%s)."},             \
    {106, "Semaphre write unlock error (%s)."},           \
    {107, "Semaphre read lock error (%s)."},              \
    {108, "Semaphre read unlock error (%s)."}
