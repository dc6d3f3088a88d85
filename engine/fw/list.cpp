// The two intrusive list forms.
#include <vexa/list.h>

extern "C" {

// When empty, head points at the tail word and tailpred at the list itself. tail stays null, so a
// walk ends at the node whose next is null.
void VxNewList(vx_list *list)
{
    list->head = reinterpret_cast<vx_node *>(&list->tail);
    list->tail = nullptr;
    list->tailpred = reinterpret_cast<vx_node *>(list);
}

void VxAddHead(vx_list *list, vx_node *node)
{
    VxInsert(list, reinterpret_cast<vx_node *>(list), node);
}

void VxAddTail(vx_list *list, vx_node *node)
{
    VxInsert(list, list->tailpred, node);
}

vx_node *VxRemHead(vx_list *list)
{
    vx_node *node = list->head;
    // In an empty list node is the tail word seen as a node, and its next is the null tail.
    if (node->next == nullptr)
        return nullptr;
    return VxRemove(node);
}

vx_node *VxRemTail(vx_list *list)
{
    vx_node *node = list->tailpred;
    // Here an empty list gives the list itself, whose prev is again the null tail.
    if (node->prev == nullptr)
        return nullptr;
    return VxRemove(node);
}

// The list itself and its tail word act as the sentinel nodes {head, tail}
// and {tail, tailpred}, so insertion needs no special cases.
void VxInsert(vx_list *, vx_node *here, vx_node *node)
{
    vx_node *after = here->next;
    node->next = after;
    node->prev = here;
    after->prev = node;
    here->next = node;
}

// Needs no list, but the node must be in one; its own links are left as they were.
vx_node *VxRemove(vx_node *node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    return node;
}

void VxSimpleNewList(vx_simple_list *list)
{
    list->head = nullptr;
}

void VxSimpleAddHead(vx_simple_list *list, vx_simple_node *node)
{
    node->next = list->head;
    // prev holds the address of the pointer that leads to this node, here the list's head, so
    // removal needs no case for the first node.
    node->prev = &list->head;
    if (list->head)
        list->head->prev = &node->next;
    list->head = node;
}

vx_simple_node *VxSimpleRemHead(vx_simple_list *list)
{
    return list->head ? VxSimpleRemove(list->head) : nullptr;
}

void VxSimpleInsert(vx_simple_list *, vx_simple_node *here, vx_simple_node *node)
{
    node->next = here->next;
    node->prev = &here->next;
    if (here->next)
        here->next->prev = &node->next;
    here->next = node;
}

vx_simple_node *VxSimpleRemove(vx_simple_node *node)
{
    *node->prev = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->next = nullptr;
    node->prev = nullptr;
    return node;
}

} // extern "C"
