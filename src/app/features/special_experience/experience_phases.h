#pragma once
// The tables of a theme with a phase enumeration: which of its scope's flags hold in which phases, and
// which layers of its stage stand in which. The frame's phase step (ExperienceHost::stepPhase) reads
// them; what differs between the themes is in their tables.
#include <QObject>

#include <functional>
#include <initializer_list>
#include <type_traits>

// Some of a theme's phases.
template<typename Phase>
class PhaseSet {
public:
    constexpr PhaseSet(std::initializer_list<Phase> phases)
    {
        for (Phase phase : phases)
            m_bits |= 1u << unsigned(phase);
    }
    static constexpr PhaseSet allBut(Phase phase)
    {
        PhaseSet set{};
        set.m_bits = ~(1u << unsigned(phase));
        return set;
    }
    constexpr bool contains(Phase phase) const { return m_bits & (1u << unsigned(phase)); }

private:
    unsigned m_bits = 0;
};

// A flag of the theme's scope and the phases it holds in.
template<typename Scope, typename Phase>
struct PhaseFlag {
    void (Scope::*set)(bool);
    PhaseSet<Phase> phases;
};

// A layer of the stage and the phases it stands in, bottom first in a table: the experience keeps
// it in a member, which the frame fills when the layer comes and empties when it goes. A layer
// that is not a widget adds its own layers to the stage and takes them away when it is deleted.
template<typename Phase>
struct PhaseLayer {
    enum class Input { Takes, PassesThrough };

    template<typename Layer>
    PhaseLayer(Layer *&slot, PhaseSet<Phase> phases, Input input, std::type_identity_t<std::function<Layer *()>> maker,
               std::function<bool()> also = {})
        : phases(phases), input(input), also(std::move(also)),
          get([&slot]() -> QObject * { return slot; }), set([&slot](QObject *layer) { slot = static_cast<Layer *>(layer); }),
          make([maker = std::move(maker)]() -> QObject * { return maker(); })
    {
    }

    PhaseSet<Phase> phases;
    Input input;
    std::function<bool()> also;   // and only while this holds (a world is chosen); empty: always
    std::function<QObject *()> get;
    std::function<void(QObject *)> set;
    std::function<QObject *()> make;
};
